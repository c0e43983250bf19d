/*
 * Turns what the installer read about existing data-folder levels and entries into decisions to
 * use, move aside, refuse, leave, remove or secure.
 */
#include "common/data_folder_level.h"

#include <cstdio>

static bool TrustedOwner(LevelOwner owner)
{
    return owner == LEVEL_OWNER_SYSTEM || owner == LEVEL_OWNER_ADMINISTRATORS ||
           owner == LEVEL_OWNER_INSTALLING_ACCOUNT;
}

LevelOwner ClassifyLevelOwner(const LevelOwnerFacts& facts)
{
    if (!facts.known)
        return LEVEL_OWNER_UNKNOWN;
    if (facts.system)
        return LEVEL_OWNER_SYSTEM;
    if (facts.administrators)
        return LEVEL_OWNER_ADMINISTRATORS;
    // The installing account counts as trusted only when its new objects do not get a trusted
    // owner. Otherwise, such a folder is classed as another owner.
    if (facts.installingAccount && !facts.newObjectsTrustedOwner)
        return LEVEL_OWNER_INSTALLING_ACCOUNT;
    return LEVEL_OWNER_OTHER;
}

LevelAction JudgeFoundLevel(const FoundLevel& found, LevelRole role)
{
    bool usable = found.opened && !found.reparsePoint && found.directory && TrustedOwner(found.owner);
    if (usable)
        return LEVEL_USE;
    // A system level is never renamed, so an unusable one refuses the installation.
    return role == LEVEL_OF_THE_INSTALLER ? LEVEL_MOVE_ASIDE : LEVEL_REFUSE;
}

EntryAction JudgeFoundEntry(const FoundEntry& found)
{
    if (!found.opened)
        return ENTRY_MOVE_FOLDER_ASIDE;
    bool link = found.reparsePoint;
    if (found.directory && !link)
        return ENTRY_LEAVE;
    if (!found.removable)
        return ENTRY_MOVE_FOLDER_ASIDE;
    // A plain file with a single name is secured in place; links and files with extra names are
    // removed.
    return link || found.secondName ? ENTRY_REMOVE : ENTRY_SECURE;
}

bool AsideSuffix(unsigned attempt, uint32_t salt, char* out, size_t size)
{
    enum { kCountedNames = 8 };
    if (size == 0 || attempt >= kAsideNameAttempts)
        return false;
    int n = attempt < kCountedNames
                ? std::snprintf(out, size, ".untrusted-%u", attempt + 1)
                // Past the counted names: eight hex digits that differ per run and per attempt.
                : std::snprintf(out, size, ".untrusted-%08lX",
                                static_cast<unsigned long>(static_cast<uint32_t>(salt + attempt * 2654435761u)));
    // snprintf returns the length it needed, so a result at or beyond size means the suffix did
    // not fit.
    return n > 0 && static_cast<size_t>(n) < size;
}
