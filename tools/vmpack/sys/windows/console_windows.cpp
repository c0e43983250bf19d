// The console shows bytes in its output code page, which is an OEM page
// unless told otherwise; vmpack writes UTF-8, so the console is switched to
// UTF-8 while it runs. A file or pipe gets the same UTF-8 bytes.
#include "console.h"

#include <windows.h>

#include <cstdlib>

namespace {

UINT g_previousCodePage = 0;

void RestoreCodePage()
{
    if (g_previousCodePage != 0)
        SetConsoleOutputCP(g_previousCodePage);
}

bool IsConsole(DWORD which)
{
    DWORD mode = 0;
    HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void PrepareConsoleOutput()
{
    if (!IsConsole(STD_OUTPUT_HANDLE) && !IsConsole(STD_ERROR_HANDLE))
        return;
    UINT previous = GetConsoleOutputCP();
    if (previous == CP_UTF8 || !SetConsoleOutputCP(CP_UTF8))
        return;
    g_previousCodePage = previous;
    std::atexit(RestoreCodePage);
}

// isatty() is true for any character device (NUL too); only a console
// answers GetConsoleMode.
bool StderrIsTerminal()
{
    return IsConsole(STD_ERROR_HANDLE);
}
