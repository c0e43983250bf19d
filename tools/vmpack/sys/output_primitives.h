// The few calls output_files.cpp needs from each system, with one file for
// each in posix/ and windows/: everything else about writing outputs (the
// temporary file, write-then-rename, the folders above an output) is
// written once, in output_files.cpp.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "output_files.h"

// Where a file is written: its folder, and the names the calls below take.
struct WritePlace {
    intptr_t handle;     // the folder, open (POSIX: a descriptor, or the current folder's); unused on Windows
    std::string folder;  // the folder as a path (POSIX: a prefix of names relative to handle)
};

// The place of a path's own folder, and of a name in an opened output
// folder; *finalName is what MoveIntoPlace is given.
WritePlace PlaceOfPath(const std::string& path, std::string* finalName);
WritePlace PlaceInFolder(const OutputFolder& folder, const std::string& name, std::string* finalName);

// A new file with a short name of its own in the place, open for writing:
// never an entry that was there, never through a link. nullptr with *why
// (the system's reason) when it cannot be made.
FILE* CreateTemporaryFile(const WritePlace& place, std::string* temporary, std::string* why);

// Closes it; false with *why when anything written did not reach the file.
bool CloseTemporaryFile(FILE* file, std::string* why);

enum MoveOutcome { MOVE_DONE, MOVE_NAME_TAKEN, MOVE_FAILED };

// Gives the temporary file its final name. With replace, an entry of that
// name (a link too) is replaced itself, never written through; without it,
// an entry there at the moment of the move is left alone (MOVE_NAME_TAKEN).
MoveOutcome MoveIntoPlace(const WritePlace& place, const std::string& temporary, const std::string& finalName,
                          bool replace, std::string* why);

void RemoveTemporaryFile(const WritePlace& place, const std::string& temporary);

enum FolderOutcome { FOLDER_THERE, FOLDER_NOT_A_FOLDER, FOLDER_FAILED };

// Makes the folder unless it is there; FOLDER_NOT_A_FOLDER when something
// else has its name.
FolderOutcome MakeFolderIfMissing(const std::string& folder, std::string* why);

enum FolderStep { STEP_OPENED, STEP_MISSING, STEP_REFUSED };

// Starts the walk down an output folder's path at its root, or at the
// current folder; false with *why (the whole message) when that fails.
bool StartFolderWalk(const std::string& path, OutputFolder* folder, std::string* why);

// Opens part (typed: the path up to it) inside the folder opened so far,
// following no link, and makes it first when it is missing and create is
// set. STEP_REFUSED, with *why the whole message, for a link, something
// that is no folder, or a failure.
FolderStep OpenFolderStep(OutputFolder* folder, const std::string& typed, const std::string& part, bool create,
                          std::string* why);

// True for the start of a path that is no folder on it: "" and, on
// Windows, a drive ("C:") or a server share's server ("\\server").
bool IsRootOfPath(const std::string& prefix);
