// A folder tree walked as Explorer shows it: each folder's files before its
// sub-folders, links never followed, hidden folders and files left out,
// and the depth and the entries read bounded.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "slideshow/folder_tree.h"

namespace {

FolderEntry File(const std::string& name, bool hidden = false)
{
    FolderEntry e;
    e.name = name;
    e.hidden = hidden;
    return e;
}

FolderEntry Folder(const std::string& name, bool hidden = false, bool link = false)
{
    FolderEntry e = File(name, hidden);
    e.folder = true;
    e.link = link;
    return e;
}

// A tree in memory; a folder it does not hold cannot be read. Counts the
// listings, so a test can see a link was not followed.
struct FakeTree {
    std::map<std::string, std::vector<FolderEntry>> folders;
    std::vector<std::string> listed;
    FolderLister Lister()
    {
        return [this](const std::string& path, std::vector<FolderEntry>* entries) {
            listed.push_back(path);
            auto found = folders.find(path);
            if (found == folders.end())
                return false;
            *entries = found->second;
            return true;
        };
    }
};

std::vector<std::string> Paths(const std::vector<SkippedFolder>& skipped, FolderSkip why)
{
    std::vector<std::string> paths;
    for (const SkippedFolder& s : skipped)
        if (s.why == why)
            paths.push_back(s.path);
    return paths;
}

}  // namespace

TEST(FolderTree, EachFolderOwnFilesFirstThenItsSubFoldersInExplorersOrder)
{
    FakeTree t;
    t.folders["roll"] = {Folder("Trip 10"), File("b.jpg"), Folder("Trip 2"), File("A.jpg"), File("Thumbs.db"),
                         File("secret.jpg", true), Folder(".cache"), Folder("System Volume", true),
                         Folder("elsewhere", false, true), File("photo 10.jpg"), File("photo 9.jpg"), File("zebra.jpg")};
    t.folders["roll/Trip 2"] = {Folder("day 1"), File("z.jpg")};
    t.folders["roll/Trip 2/day 1"] = {File("x.jpg")};
    t.folders["roll/Trip 10"] = {File("m.jpg")};
    t.folders["roll/elsewhere"] = {File("never.jpg")};
    FolderTree tree;
    ASSERT_TRUE(WalkFolderTree("roll", t.Lister(), &tree));
    EXPECT_EQ(tree.files, (std::vector<std::string>{"roll/A.jpg", "roll/b.jpg", "roll/photo 9.jpg", "roll/photo 10.jpg",
                                                    "roll/zebra.jpg",
                                                    "roll/Trip 2/z.jpg", "roll/Trip 2/day 1/x.jpg",
                                                    "roll/Trip 10/m.jpg"}));
    EXPECT_EQ(tree.hiddenFiles, (std::vector<std::string>{"roll/secret.jpg", "roll/Thumbs.db"}));
    EXPECT_EQ(Paths(tree.skipped, SKIPPED_LINK), std::vector<std::string>{"roll/elsewhere"});
    EXPECT_EQ(Paths(tree.skipped, SKIPPED_HIDDEN_FOLDER), (std::vector<std::string>{"roll/.cache", "roll/System Volume"}));
    for (const std::string& path : t.listed)
        EXPECT_NE(path, "roll/elsewhere") << "a link was followed";
}

// A chain deeper than the cap, a folder that cannot be read, a tree with
// more entries than the walk reads, and a root that cannot be read.
TEST(FolderTree, DepthEntriesAndUnreadableFoldersAreBounded)
{
    FakeTree deep;
    std::string path = "d";
    for (int level = 0; level < 30; ++level) {
        deep.folders[path] = {File("f.jpg"), Folder("n")};
        path += "/n";
    }
    FolderTree tree;
    ASSERT_TRUE(WalkFolderTree("d", deep.Lister(), &tree, 4));
    EXPECT_EQ(tree.files.size(), 5u);  // the root and four levels below it
    ASSERT_EQ(tree.skipped.size(), 1u);
    EXPECT_EQ(tree.skipped[0].why, SKIPPED_TOO_DEEP);
    EXPECT_EQ(tree.skipped[0].path, "d/n/n/n/n/n");

    FakeTree gap;
    gap.folders["g"] = {Folder("locked"), File("a.jpg")};
    ASSERT_TRUE(WalkFolderTree("g", gap.Lister(), &tree));
    EXPECT_EQ(tree.files, std::vector<std::string>{"g/a.jpg"});
    EXPECT_EQ(Paths(tree.skipped, SKIPPED_UNREADABLE), std::vector<std::string>{"g/locked"});

    FakeTree wide;
    for (int i = 9; i >= 0; --i)
        wide.folders["w"].push_back(File("p" + std::to_string(i) + ".jpg"));
    wide.folders["w"].push_back(Folder("sub"));
    wide.folders["w/sub"] = {File("s.jpg")};
    ASSERT_TRUE(WalkFolderTree("w", wide.Lister(), &tree, FOLDER_TREE_MAX_DEPTH, 6));
    // The first six in Explorer's order, whatever order the system listed them in.
    EXPECT_EQ(tree.files, (std::vector<std::string>{"w/p0.jpg", "w/p1.jpg", "w/p2.jpg", "w/p3.jpg", "w/p4.jpg",
                                                    "w/p5.jpg"}));
    EXPECT_FALSE(Paths(tree.skipped, SKIPPED_TOO_MANY).empty());

    EXPECT_FALSE(WalkFolderTree("missing", gap.Lister(), &tree));
}
