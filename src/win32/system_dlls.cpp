#include "win32/system_dlls.h"

#include <cstring>

namespace {

// Values of the Windows 8 (and Windows 7 with its update) loader, which
// older headers may lack.
const DWORD SEARCH_SYSTEM32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

typedef BOOL(WINAPI* SetDefaultDllDirectoriesFn)(DWORD);

bool g_searchFlagsWork = false;

}  // namespace

void RestrictDllSearchToSystemFolder()
{
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    SetDefaultDllDirectoriesFn setDefault = kernel == nullptr
        ? nullptr
        : reinterpret_cast<SetDefaultDllDirectoriesFn>(
              reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != nullptr && setDefault(SEARCH_SYSTEM32)) {
        g_searchFlagsWork = true;
        return;
    }
    SetDllDirectoryA("");
}

HMODULE LoadSystemDll(const char* name)
{
    if (g_searchFlagsWork)
        return LoadLibraryExA(name, nullptr, SEARCH_SYSTEM32);
    // By full path; the altered search makes the DLL's own dependencies come
    // from its folder, not from the program's.
    char path[MAX_PATH];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    size_t nameLength = std::strlen(name);
    if (length == 0 || length + 1 + nameLength >= MAX_PATH)
        return nullptr;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, nameLength + 1);
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC SystemDllFunction(HMODULE* cache, const char* name, const char* function)
{
    if (*cache == nullptr)
        *cache = LoadSystemDll(name);
    return *cache == nullptr ? nullptr : GetProcAddress(*cache, function);
}
