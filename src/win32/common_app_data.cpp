/*
 * Looks up the common application-data folder through SHGetFolderPathA, loaded at run time.
 */
#include "win32/common_app_data.h"

#include <windows.h>

#include "win32/system_dlls.h"

enum { CSIDL_COMMON_APPDATA_VALUE = 35 };

typedef HRESULT(WINAPI* GetFolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);

void CommonAppDataFolder(char* folder)
{
    folder[0] = '\0';
    HMODULE library = LoadSystemDll("SHFOLDER.DLL");
    if (library == nullptr)
        return;
    GetFolderPathFn getFolderPath =
        reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void*>(GetProcAddress(library, "SHGetFolderPathA")));
    // A missing entry point leaves folder empty from the first step; a failed call clears anything
    // it may have written.
    if (getFolderPath != nullptr &&
        getFolderPath(nullptr, CSIDL_COMMON_APPDATA_VALUE, nullptr, 0, folder) != S_OK)
        folder[0] = '\0';
    FreeLibrary(library);
}
