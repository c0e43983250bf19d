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

// A level of the chain made by the installer gets the data folder's
// security; a system folder it finds keeps its own.
static void CreateSystemLevel(const char* folder)
{
    if (CreateDirectoryA(folder, nullptr))
        ProtectFolder(folder);
}

// One of the installer's own levels gets the data folder's security whether
// it was made now or found: a user who made "Vistamere" first could
// otherwise rename the protected data folder inside it away and put a folder
// of their own in its place. What the data folder itself already holds is
// made safe to write over.
static void CreateOwnLevel(const char* folder, bool dataFolder)
{
    CreateDirectoryA(folder, nullptr);
    if (dataFolder)
        ProtectFolderAndEntries(folder);
    else
        ProtectFolder(folder);
}

// The levels of the chain: each is appended and, when creating, made and
// protected before anything is written into it.
static bool WalkDataFolder(bool create)
{
    char* folder = g_state.dataFolder;
    const size_t size = sizeof g_state.dataFolder;
    CommonAppDataFolder(folder);
    if (folder[0] == '\0') {
        UINT length = GetWindowsDirectoryA(folder, static_cast<UINT>(size));
        if (length > 0 && length < size) {
            if (!AppendBackslashIfMissing(folder, size) || !AppendText(folder, size, "All Users"))
                return false;
            if (create)
                CreateSystemLevel(folder);
            if (!AppendText(folder, size, "\\Application Data"))
                return false;
            if (create)
                CreateSystemLevel(folder);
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
        if (create)
            CreateOwnLevel(folder, level == bareName);
    }
    return AppendText(folder, size, "\\");
}

bool ComputeDataFolder()
{
    bool fits = WalkDataFolder(false);
    if (!fits)
        g_state.dataFolder[0] = '\0';
    return fits;
}

void CreateDataFolder()
{
    WalkDataFolder(true);
}

bool PrepareDataFolder()
{
    if (!ComputeDataFolder())
        return false;
    CreateDataFolder();
    return true;
}
