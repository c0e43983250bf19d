/* Stands in for the uninstaller in the abort test: writes the text it was
   started with to ARGS.TXT beside itself, so the test can see that the
   installer started it with "/s" and still inspect the partial files. */
#include <windows.h>
#include <string.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show)
{
    (void)instance;
    (void)previous;
    (void)show;
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return 1;
    char* slash = strrchr(path, '\\');
    if (slash == NULL || (size_t)(slash + 1 - path) + sizeof "ARGS.TXT" > sizeof path)
        return 1;
    strcpy(slash + 1, "ARGS.TXT");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    BOOL ok = WriteFile(file, arguments, (DWORD)strlen(arguments), &written, NULL);
    CloseHandle(file);
    return ok ? 0 : 1;
}
