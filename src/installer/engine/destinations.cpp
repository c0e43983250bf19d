#include "installer/engine/destinations.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "installer/engine/install_state.h"
#include "win32/common_app_data.h"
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

// The levels of the chain: each is appended and, when creating, made.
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
                CreateDirectoryA(folder, nullptr);
            if (!AppendText(folder, size, "\\Application Data"))
                return false;
            if (create)
                CreateDirectoryA(folder, nullptr);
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
            CreateDirectoryA(folder, nullptr);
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
