// Walking a folder tree in Explorer's order (folder_tree.h).
#include "slideshow/folder_tree.h"

#include <algorithm>

#include "slideshow/explorer_view.h"

namespace {

struct Walk {
    const FolderLister& list;
    FolderTree* tree;
    size_t maxDepth;
    size_t entriesLeft;
};

std::string Joined(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        return folder + name;
    return folder + "/" + name;
}

bool ByExplorerOrder(const FolderEntry& a, const FolderEntry& b)
{
    return NaturalLess(a.name, b.name);
}

// Walks one folder at depth (0: the one given). The folder's listing is
// taken whole before its sub-folders are entered, so a folder's files
// come before any file of its sub-folders.
bool WalkFolder(Walk* walk, const std::string& path, size_t depth)
{
    std::vector<FolderEntry> entries;
    if (!walk->list(path, &entries))
        return false;
    // Sorted before any is dropped, so the entries kept are the first the
    // author sees, whatever order the system listed them in.
    std::sort(entries.begin(), entries.end(), ByExplorerOrder);
    if (entries.size() > walk->entriesLeft) {
        entries.resize(walk->entriesLeft);
        walk->tree->skipped.push_back({path, SKIPPED_TOO_MANY});
    }
    walk->entriesLeft -= entries.size();
    std::vector<const FolderEntry*> folders;
    for (const FolderEntry& entry : entries) {
        std::string at = Joined(path, entry.name);
        if (entry.folder && entry.link)
            walk->tree->skipped.push_back({at, SKIPPED_LINK});
        else if (entry.folder && (entry.hidden || IsNameExplorerHides(entry.name)))
            walk->tree->skipped.push_back({at, SKIPPED_HIDDEN_FOLDER});
        else if (entry.folder)
            folders.push_back(&entry);
        else if (entry.hidden || IsNameExplorerHides(entry.name))
            walk->tree->hiddenFiles.push_back(at);
        else
            walk->tree->files.push_back(at);
    }
    for (const FolderEntry* folder : folders) {
        std::string at = Joined(path, folder->name);
        if (depth + 1 > walk->maxDepth)
            walk->tree->skipped.push_back({at, SKIPPED_TOO_DEEP});
        else if (walk->entriesLeft == 0)
            walk->tree->skipped.push_back({at, SKIPPED_TOO_MANY});
        else if (!WalkFolder(walk, at, depth + 1))
            walk->tree->skipped.push_back({at, SKIPPED_UNREADABLE});
    }
    return true;
}

}  // namespace

bool WalkFolderTree(const std::string& root, const FolderLister& list, FolderTree* tree, size_t maxDepth,
                    size_t maxEntries)
{
    *tree = FolderTree();
    Walk walk = {list, tree, maxDepth, maxEntries};
    return WalkFolder(&walk, root, 0);
}
