// Where vmpack writes, and what it never touches: the build's output never
// replaces one of its inputs, and extract writes only inside the folder it
// was given, following no link on the way.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "request/exit_status.h"

// A file the build reads, and the option that named it ("--saver").
struct InputFile {
    const char* option;
    std::string path;
};

// Refuses (FAULT_REQUEST) an output that is the same file as an input,
// compared by device and file number (inode; volume and file index on
// Windows), so "./x", hard links and symbolic links count.
bool CheckOutputIsNoInput(const std::string& output, const std::vector<InputFile>& inputs, Failure* failure);

// Which file a path leads to (links followed): device and file number
// (inode; volume serial and file index on Windows). False when nothing is there.
struct FileIdentity {
    uint64_t device;
    uint64_t file;
};
bool FileIdentityOf(const std::string& path, FileIdentity* identity);

// Writes the file through a temporary one beside it, which replaces it only
// when write() succeeded; missing folders above it are created first.
bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*, Failure*)>& write, Failure* failure);

// An output folder opened component by component without following links
// (on Windows: no component may be a reparse point, a junction or symbolic
// link, by the attributes Windows reports for it).
struct OutputFolder {
    intptr_t handle = -1;            // the folder, open (a descriptor, or a Windows handle)
    std::vector<intptr_t> above;     // the folders above it, held open where that keeps them in place
    std::string path;                // as the user typed it
    std::string opened;              // the folder as the system opened it, where that differs
};

// Opens the folder. A missing folder is created (with every missing folder
// above it) only when create is set; otherwise *missing is set and nothing
// is created. A component that is a link, or not a folder, is refused.
bool OpenOutputFolder(const std::string& path, bool create, OutputFolder* folder, bool* missing,
                      Failure* failure);
void CloseOutputFolder(OutputFolder* folder);

// The path of name inside the folder, as the user would type it (with the
// separator the folder was typed with).
std::string PathInFolder(const OutputFolder& folder, const std::string& name);

// True when anything (a link too, even a dangling one) has this name.
bool FolderHasEntry(const OutputFolder& folder, const std::string& name);

// Writes name inside the folder through a temporary file (with a short
// name of its own, so any name that fits the folder works) that is renamed
// to name when complete. With replace, an existing entry, a link included,
// is replaced itself and never written through; without it, an entry that
// is there at the moment of the rename is refused and left as it is.
bool WriteFileInFolder(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(FILE*, Failure*)>& write, bool replace, Failure* failure);
