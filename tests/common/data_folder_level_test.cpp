// What the installer does with a level of its data folder chain that it
// finds already there, and with each entry of a found data folder, as
// tables of what it read from their own handles; and the names a level is
// moved aside to.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/data_folder_level.h"

namespace {

struct Case {
    const char* what;
    FoundLevel found;
    LevelAction ownLevel;     // Quillot LLC, Vistamere, the data folder
    LevelAction systemLevel;  // the fallback chain under the Windows directory
};

constexpr bool kOpened = true, kLink = true, kFolder = true;

const Case kCases[] = {
    {"plain folder of SYSTEM", {kOpened, !kLink, kFolder, LEVEL_OWNER_SYSTEM}, LEVEL_USE, LEVEL_USE},
    {"plain folder of Administrators", {kOpened, !kLink, kFolder, LEVEL_OWNER_ADMINISTRATORS}, LEVEL_USE, LEVEL_USE},
    {"plain folder of the installing account", {kOpened, !kLink, kFolder, LEVEL_OWNER_INSTALLING_ACCOUNT},
     LEVEL_USE, LEVEL_USE},
    {"plain folder a user made", {kOpened, !kLink, kFolder, LEVEL_OWNER_OTHER}, LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"plain folder whose owner cannot be read", {kOpened, !kLink, kFolder, LEVEL_OWNER_UNKNOWN}, LEVEL_MOVE_ASIDE,
     LEVEL_REFUSE},
    // A junction, or a symbolic link to a folder, whoever made it.
    {"junction a user made", {kOpened, kLink, kFolder, LEVEL_OWNER_OTHER}, LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"junction of Administrators", {kOpened, kLink, kFolder, LEVEL_OWNER_ADMINISTRATORS}, LEVEL_MOVE_ASIDE,
     LEVEL_REFUSE},
    {"junction of SYSTEM", {kOpened, kLink, kFolder, LEVEL_OWNER_SYSTEM}, LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"junction of the installing account", {kOpened, kLink, kFolder, LEVEL_OWNER_INSTALLING_ACCOUNT},
     LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"symbolic link to a file", {kOpened, kLink, !kFolder, LEVEL_OWNER_OTHER}, LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"file of Administrators in the way", {kOpened, !kLink, !kFolder, LEVEL_OWNER_ADMINISTRATORS},
     LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"file a user made", {kOpened, !kLink, !kFolder, LEVEL_OWNER_OTHER}, LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
    {"entry that cannot be opened", {!kOpened, !kLink, !kFolder, LEVEL_OWNER_UNKNOWN}, LEVEL_MOVE_ASIDE,
     LEVEL_REFUSE},
    // Whatever else was filled in, an entry that could not be opened was not judged.
    {"unopened entry said to be a folder of SYSTEM", {!kOpened, !kLink, kFolder, LEVEL_OWNER_SYSTEM},
     LEVEL_MOVE_ASIDE, LEVEL_REFUSE},
};

TEST(DataFolderLevel, FoundLevelIsUsedOnlyWhenAPlainFolderOfATrustedOwner)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(JudgeFoundLevel(c.found, LEVEL_OF_THE_INSTALLER), c.ownLevel) << c.what;
        EXPECT_EQ(JudgeFoundLevel(c.found, LEVEL_OF_THE_SYSTEM), c.systemLevel) << c.what;
    }
}

// opened, reparse point, folder, second name, removable.
TEST(DataFolderLevel, FoundEntryThatCannotBeRemovedMovesTheFolderAside)
{
    struct EntryCase {
        const char* what;
        FoundEntry found;
        EntryAction action;
    } const cases[] = {
        {"plain file", {true, false, false, false, true}, ENTRY_SECURE},
        // A user's program holds it open without sharing deletion: it could
        // not be replaced by the installer's file of that name.
        {"plain file held open", {true, false, false, false, false}, ENTRY_MOVE_FOLDER_ASIDE},
        {"second name of a file elsewhere", {true, false, false, true, true}, ENTRY_REMOVE},
        {"second name held open", {true, false, false, true, false}, ENTRY_MOVE_FOLDER_ASIDE},
        {"symbolic link to a file", {true, true, false, false, true}, ENTRY_REMOVE},
        {"junction", {true, true, true, false, true}, ENTRY_REMOVE},
        {"junction held open", {true, true, true, false, false}, ENTRY_MOVE_FOLDER_ASIDE},
        // Nothing is written through a plain folder, so its handles do not matter.
        {"plain folder", {true, false, true, false, true}, ENTRY_LEAVE},
        {"plain folder held open", {true, false, true, false, false}, ENTRY_LEAVE},
        {"entry that cannot be opened", {false, false, false, false, false}, ENTRY_MOVE_FOLDER_ASIDE},
        {"unopened entry said to be a folder", {false, false, true, false, true}, ENTRY_MOVE_FOLDER_ASIDE},
    };
    for (const EntryCase& c : cases)
        EXPECT_EQ(JudgeFoundEntry(c.found), c.action) << c.what;
}

// known, SYSTEM, Administrators, the installing account, new objects owned by SYSTEM or Administrators.
TEST(DataFolderLevel, InstallingAccountIsTrustedOnlyWhereItOwnsWhatTheInstallerMakes)
{
    struct OwnerCase {
        const char* what;
        LevelOwnerFacts facts;
        LevelOwner owner;
    } const cases[] = {
        {"owner unread", {false, false, false, false, true}, LEVEL_OWNER_UNKNOWN},
        {"SYSTEM", {true, true, false, false, true}, LEVEL_OWNER_SYSTEM},
        {"Administrators", {true, false, true, false, true}, LEVEL_OWNER_ADMINISTRATORS},
        // An elevated install makes Administrators' folders: the installing
        // user's own folder came from one of that user's unelevated programs.
        {"installing user, elevated install", {true, false, false, true, true}, LEVEL_OWNER_OTHER},
        {"installing user, new objects keep their creator", {true, false, false, true, false},
         LEVEL_OWNER_INSTALLING_ACCOUNT},
        {"another user", {true, false, false, false, false}, LEVEL_OWNER_OTHER},
        {"another user, elevated install", {true, false, false, false, true}, LEVEL_OWNER_OTHER},
    };
    for (const OwnerCase& c : cases)
        EXPECT_EQ(ClassifyLevelOwner(c.facts), c.owner) << c.what;
}

TEST(DataFolderLevel, AsideNamesCountFirstThenDifferPerRunAndNeverRepeat)
{
    char suffix[32];
    ASSERT_TRUE(AsideSuffix(0, 7, suffix, sizeof suffix));
    EXPECT_STREQ(suffix, ".untrusted-1");
    ASSERT_TRUE(AsideSuffix(7, 7, suffix, sizeof suffix));
    EXPECT_STREQ(suffix, ".untrusted-8");
    for (uint32_t salt : {0u, 1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        std::set<std::string> names;
        for (unsigned attempt = 0; attempt < kAsideNameAttempts; ++attempt) {
            ASSERT_TRUE(AsideSuffix(attempt, salt, suffix, sizeof suffix)) << attempt;
            EXPECT_EQ(std::string(suffix).rfind(".untrusted-", 0), 0u) << suffix;
            names.insert(suffix);
        }
        EXPECT_EQ(names.size(), kAsideNameAttempts) << "salt " << salt;
    }
    // Names a user made in advance for one run are not the next run's.
    char other[32];
    ASSERT_TRUE(AsideSuffix(kAsideNameAttempts - 1, 1, suffix, sizeof suffix));
    ASSERT_TRUE(AsideSuffix(kAsideNameAttempts - 1, 2, other, sizeof other));
    EXPECT_STRNE(suffix, other);
    EXPECT_FALSE(AsideSuffix(kAsideNameAttempts, 7, suffix, sizeof suffix));
    EXPECT_FALSE(AsideSuffix(8, 7, suffix, 12));  // ".untrusted-" and a digit at least
}

}  // namespace
