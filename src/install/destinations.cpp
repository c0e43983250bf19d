/*
 * Works out where the installer writes: the screen saver's path in the Windows directory, and a
 * data folder chain under the common application-data folder, or under the Windows directory's All
 * Users\Application Data when that lookup yields nothing. One walk builds the chain into
 * g_state.dataFolder and, when asked, creates each level as it is appended. PrepareDataFolder
 * walks once without creating, so a path that does not fit is refused before any folder is made.
 */
#include "install/destinations.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "common/install_state.h"
#include "install/naming.h"

enum { CSIDL_COMMON_APPDATA_VALUE = 35 };

typedef HRESULT(WINAPI* GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);

bool BuildScreenSaverPath(char* path, size_t size)
{
    UINT length = GetWindowsDirectoryA(path, static_cast<UINT>(size));
    // GetWindowsDirectoryA gives 0 on failure and the size it needs when the buffer is short, so a
    // length at or above size means the path was not written whole.
    if (length == 0 || length >= size) {
        path[0] = '\0';
        return false;
    }
    return AppendBackslashIfMissing(path, size) && AppendText(path, size, g_state.screenSaverFileName);
}

// The common application-data folder from SHFOLDER.DLL, looked up at run
// time; empty when the library, the entry point or the call fails.
static void CommonAppDataFolder(char* folder)
{
    folder[0] = '\0';
    HMODULE library = LoadLibraryA("SHFOLDER.DLL");
    if (library == nullptr)
        return;
    GetFolderPathFn getFolderPath =
        reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(GetProcAddress(library, "SHGetFolderPathA")));
    if (getFolderPath != nullptr &&
        getFolderPath(nullptr, CSIDL_COMMON_APPDATA_VALUE, nullptr, 0, folder) != S_OK)
        folder[0] = '\0';
    FreeLibrary(library);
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
            // A Windows directory that does not fit leaves the prefix empty, so the levels below
            // are appended to a path that starts with a backslash.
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
    // The walk stops where the text stopped fitting, so the partial path is cleared.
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
