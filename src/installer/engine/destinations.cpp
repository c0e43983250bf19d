#include "installer/engine/destinations.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "installer/engine/install_state.h"
#include "win32/common_app_data.h"
#include "win32/protect_folder.h"
#include "format/naming.h"

bool BuildScreenSaverPath(char* path, size_t size)
{
    UINT length = GetWindowsDirectoryA(path, static_cast<UINT>(size));
    if (length == 0 || length >= size) {
        path[0] = '\0';
        return false;
    }
    return AppendBackslashIfMissing(path, size) && AppendText(path, size, g_state.screenSaverFileName);
}

namespace {

enum { kMostLevels = 5 };  // "All Users", "Application Data", "Quillot LLC", "Vistamere", the data folder

// The levels in use, held open (without sharing deletion) until the
// installation ends, so none can be renamed and replaced meanwhile; and
// those this run made, removed again when it stops.
HANDLE g_heldLevels[kMostLevels];
int g_heldCount = 0;
wchar_t g_madeLevels[kMostLevels][MAX_PATH];
int g_madeCount = 0;

// The level judged last when the chain could not be prepared.
char g_refusedLevel[MAX_PATH];

// Makes or finds one level and keeps it only when it can be trusted: one
// found that is a link, is not a folder, or is not owned by SYSTEM,
// Administrators or the installing account is moved aside under a new name
// and the level made anew. What the installer makes is protected from its
// creation; what it finds of its own is protected through the handle it
// was judged by, and the data folder's entries are made safe to write
// over; a data folder where that fails is moved aside too.
bool PrepareLevel(const char* folder, LevelRole role, bool dataFolder)
{
    CopyText(g_refusedLevel, sizeof g_refusedLevel, folder);
    wchar_t path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, folder, -1, path, MAX_PATH) == 0 ||
        g_heldCount == kMostLevels)
        return false;
    for (unsigned round = 0; round < kLevelRounds; ++round) {
        bool made = CreateProtectedFolder(path);
        if (!made && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (made)
            lstrcpyW(g_madeLevels[g_madeCount++], path);
        HANDLE level = OpenLevel(path, role);
        LevelAction action = JudgeFoundLevel(ReadFoundLevel(level), role);
        if (action == LEVEL_USE) {
            // The system's folders keep their own security.
            if (!made && role != LEVEL_OF_THE_SYSTEM && !ProtectFolder(level)) {
                CloseHandle(level);
                return false;
            }
            HANDLE held = HoldLevel(path, level);
            if (held == INVALID_HANDLE_VALUE)
                return false;
            if (made || !dataFolder || SecureFolderEntries(path)) {
                g_heldLevels[g_heldCount++] = held;
                return true;
            }
            // A found data folder holding an entry that cannot be made safe
            // (a file someone holds open, so that it cannot be replaced) is
            // moved aside like a folder of another owner, through the entry
            // itself opened anew: the hold shares no deletion. Protected,
            // below a held level, it cannot have been swapped meanwhile.
            CloseHandle(held);
            level = OpenLevel(path, role);
            action = LEVEL_MOVE_ASIDE;
        }
        // A folder this run made that cannot be trusted: the file system
        // keeps no owner, and nothing can be protected on it.
        bool moved = !made && action == LEVEL_MOVE_ASIDE && MoveLevelAside(level, path);
        if (level != INVALID_HANDLE_VALUE)
            CloseHandle(level);
        if (!moved)
            return false;
    }
    return false;
}

// The levels of the chain, appended one by one and, when preparing, made
// or judged before the next is appended.
bool WalkDataFolder(bool prepare, bool* refused)
{
    *refused = false;
    char* folder = g_state.dataFolder;
    const size_t size = sizeof g_state.dataFolder;
    CommonAppDataFolder(folder);
    if (folder[0] == '\0') {
        UINT length = GetWindowsDirectoryA(folder, static_cast<UINT>(size));
        if (length > 0 && length < size) {
            if (!AppendBackslashIfMissing(folder, size) || !AppendText(folder, size, "All Users"))
                return false;
            if (prepare && !PrepareLevel(folder, LEVEL_OF_THE_SYSTEM, false))
                return !(*refused = true);
            if (!AppendText(folder, size, "\\Application Data"))
                return false;
            if (prepare && !PrepareLevel(folder, LEVEL_OF_THE_SYSTEM, false))
                return !(*refused = true);
        } else {
            folder[0] = '\0';
        }
    }
    char bareName[PATH_BUFFER_SIZE];
    if (!BareNameFromFileName(g_state.screenSaverFileName, bareName, sizeof bareName))
        return false;
    const char* levels[] = {"Quillot LLC", "Vistamere", bareName};
    for (const char* level : levels) {
        if (!AppendText(folder, size, "\\") || !AppendText(folder, size, level))
            return false;
        if (prepare && !PrepareLevel(folder, LEVEL_OF_THE_INSTALLER, level == bareName))
            return !(*refused = true);
    }
    return AppendText(folder, size, "\\");
}

}  // namespace

bool ComputeDataFolder()
{
    bool refused = false;
    bool fits = WalkDataFolder(false, &refused);
    if (!fits)
        g_state.dataFolder[0] = '\0';
    return fits;
}

bool CreateDataFolder(char* refusedLevel, size_t size)
{
    bool refused = false;
    WalkDataFolder(true, &refused);
    if (!refused)
        return true;
    CopyText(refusedLevel, size, g_refusedLevel);
    ReleaseDataFolder();
    // Nothing is left of this run: the levels it made go again, deepest
    // first (each is empty; one that is not stays).
    while (g_madeCount > 0)
        RemoveDirectoryW(g_madeLevels[--g_madeCount]);
    return false;
}

void ReleaseDataFolder()
{
    while (g_heldCount > 0)
        CloseHandle(g_heldLevels[--g_heldCount]);
}
