// What the installer does with each level of its data folder chain
// (<CommonAppData>\Quillot LLC\Vistamere\<name>, and the fallback chain's
// folders under the Windows directory) that it finds already there. Any
// user may create folders under the common application-data folder, and
// may make one a link to a folder elsewhere; the elevated installer must
// never write through such a level, nor keep one a user still controls.
#pragma once
#include <cstddef>
#include <cstdint>

enum LevelOwner {
    LEVEL_OWNER_SYSTEM,
    LEVEL_OWNER_ADMINISTRATORS,
    // The account the installer itself runs as, where that account's new
    // objects keep it as their owner (see ClassifyLevelOwner).
    LEVEL_OWNER_INSTALLING_ACCOUNT,
    LEVEL_OWNER_OTHER,
    LEVEL_OWNER_UNKNOWN,  // the owner could not be read
};

// What the owner of a found level was compared with.
struct LevelOwnerFacts {
    bool known;              // the owner could be read
    bool system;             // it is SYSTEM
    bool administrators;     // it is the Administrators group
    bool installingAccount;  // it is the account the installer runs as
    // The installer's own new objects get SYSTEM or Administrators as
    // their owner (the token's default owner): an elevated install on
    // Windows, or a deployment tool running as SYSTEM.
    bool newObjectsTrustedOwner;
};

// An elevated installer's own folders are owned by Administrators and a
// deployment tool's by SYSTEM, so a folder owned by the installing user
// was then made by one of that user's unelevated programs, which any
// program the user runs can be: it is another owner. Only where new
// objects keep the installing account as their owner (Wine, which keeps no
// other; or a policy making the creator the owner) are the installer's
// earlier folders owned by that account, and trusted as such.
LevelOwner ClassifyLevelOwner(const LevelOwnerFacts& facts);

// What the installer read about the entry found at a level's name, from a
// handle opened on the entry itself (a link is not followed).
struct FoundLevel {
    bool opened;        // false: the entry could not be opened, nothing else is known
    bool reparsePoint;  // a junction, a symbolic link or any other reparse point
    bool directory;
    LevelOwner owner;
};

// The installer's own levels (Quillot LLC, Vistamere and the data folder)
// may be moved aside; the system's (the fallback chain's "All Users" and
// "Application Data") never are.
enum LevelRole { LEVEL_OF_THE_SYSTEM, LEVEL_OF_THE_INSTALLER };

enum LevelAction {
    LEVEL_USE,         // a plain folder a trusted owner holds
    LEVEL_MOVE_ASIDE,  // renamed away (the entry itself, never what a link points to), then made
                       // anew; when no rename succeeds, the installation is refused
    LEVEL_REFUSE,      // the installation stops, having written nothing
};

LevelAction JudgeFoundLevel(const FoundLevel& found, LevelRole role);

// What the installer read about one entry found inside a data folder it
// is about to use, from a handle opened on the entry itself (a link is not
// followed), once the folder is protected so that no user can add or
// rename an entry.
struct FoundEntry {
    bool opened;        // false: the entry could not be opened, nothing else is known
    bool reparsePoint;  // a junction, a symbolic link or any other reparse point
    bool directory;
    bool secondName;    // a file with more than one name (a hard link to a file elsewhere)
    // It could be opened with the right to delete it. Someone who holds it
    // open without sharing deletion keeps it from being removed, and a
    // handle opened before the folder was protected keeps whatever rights
    // it was opened with.
    bool removable;
};

enum EntryAction {
    ENTRY_LEAVE,   // a plain folder: nothing is written through it (a file whose name it takes fails)
    ENTRY_REMOVE,  // a link or a second name: removed itself, never what it points to
    ENTRY_SECURE,  // a plain file: given the data folder's owner and DACL, replaced when installed
    // Not safe to write beside: the folder as found is not used but moved
    // aside whole (the installation is refused when it cannot be), so a
    // file that cannot be replaced, such as an uninstaller someone holds
    // open, never stands where the installer's own should be.
    ENTRY_MOVE_FOLDER_ASIDE,
};

EntryAction JudgeFoundEntry(const FoundEntry& found);

// How many names a level that is moved aside tries, and how many times one
// level may be found untrusted (made again by someone between the move
// and the creation) before the installation is refused.
constexpr unsigned kAsideNameAttempts = 24;
constexpr unsigned kLevelRounds = 3;

// The suffix of the attempt-th name (from 0) a level is moved aside to:
// ".untrusted-1" to ".untrusted-8" first, then eight hex digits drawn from salt
// (which the caller makes unpredictable), so that names a user made in
// advance cannot use up every attempt. False when it does not fit.
bool AsideSuffix(unsigned attempt, uint32_t salt, char* out, size_t size);
