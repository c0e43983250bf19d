/* A DLL planted beside a program, built under the names of the system DLLs
   the programs use that are not KnownDLLs (winmm.dll, shfolder.dll,
   msimg32.dll). If it is ever loaded, its DllMain leaves a mark file beside
   itself (its own name with ".ran" after it), and every function it
   exports fails, so a test sees the mark whether or not the program
   noticed. */
/* Without the system's own declarations of these functions. */
#define WIN32_LEAN_AND_MEAN
#define NOGDI
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, MAX_PATH - 5);
    if (length == 0 || length >= MAX_PATH - 5)
        return TRUE;
    lstrcatA(path, ".ran");
    HANDLE mark = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (mark != INVALID_HANDLE_VALUE)
        CloseHandle(mark);
    return TRUE;
}

/* winmm.dll */
__declspec(dllexport) DWORD WINAPI mciSendCommandA(UINT device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    (void)device;
    (void)message;
    (void)flags;
    (void)parameters;
    return 263; /* MCIERR_INVALID_DEVICE_NAME */
}

__declspec(dllexport) DWORD WINAPI mciSendStringA(LPCSTR command, LPSTR text, UINT size, HWND callback)
{
    (void)command;
    (void)text;
    (void)size;
    (void)callback;
    return 263;
}

/* shfolder.dll */
__declspec(dllexport) HRESULT WINAPI SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path)
{
    (void)owner;
    (void)folder;
    (void)token;
    (void)flags;
    if (path != NULL)
        path[0] = '\0';
    return E_FAIL;
}

/* msimg32.dll */
__declspec(dllexport) BOOL WINAPI AlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                                             int sourceY, int sourceWidth, int sourceHeight, DWORD blend)
{
    (void)target;
    (void)x;
    (void)y;
    (void)width;
    (void)height;
    (void)source;
    (void)sourceX;
    (void)sourceY;
    (void)sourceWidth;
    (void)sourceHeight;
    (void)blend;
    return FALSE;
}
