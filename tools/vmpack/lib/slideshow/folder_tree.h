// A folder tree as Explorer shows it, for a slideshow that takes a folder's
// sub-folders too: a folder's own files first, in Explorer's order, then
// each sub-folder in that order, in the same way. What Explorer does not
// show is left out and said: hidden and system files and folders, and the
// files it hides by name (explorer_view.h). A link to a folder (a symbolic
// link, or a junction on Windows) is never followed, so the walk cannot
// loop or leave the tree; and the walk is bounded in depth and in the
// entries it reads, whatever the tree holds. The system's listing comes
// through a callback: the core reads no folder itself.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// One entry of a folder, as the system lists it.
struct FolderEntry {
    std::string name;     // without the folder
    bool folder = false;
    bool link = false;    // a symbolic link or junction (to a file or a folder)
    bool hidden = false;  // the hidden or system attribute, where the system has them
};

// Lists the folder at path; false when it cannot be read.
using FolderLister = std::function<bool(const std::string& path, std::vector<FolderEntry>* entries)>;

enum FolderSkip { SKIPPED_HIDDEN_FOLDER, SKIPPED_LINK, SKIPPED_TOO_DEEP, SKIPPED_UNREADABLE, SKIPPED_TOO_MANY };

struct SkippedFolder {
    std::string path;
    FolderSkip why;
};

struct FolderTree {
    std::vector<std::string> files;        // paths, in showing order
    std::vector<std::string> hiddenFiles;  // left out as Explorer hides them
    std::vector<SkippedFolder> skipped;    // folders (or links) not walked, and why
};

enum : size_t {
    FOLDER_TREE_MAX_DEPTH = 16,         // levels below the folder given
    FOLDER_TREE_MAX_ENTRIES = 262144,   // entries read in all; the rest of the tree is left out
};

// Walks the tree below root (whose own listing must succeed; false when it
// does not). Paths are root, then "/" and each name.
bool WalkFolderTree(const std::string& root, const FolderLister& list, FolderTree* tree,
                    size_t maxDepth = FOLDER_TREE_MAX_DEPTH, size_t maxEntries = FOLDER_TREE_MAX_ENTRIES);
