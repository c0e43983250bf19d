/* Holds a Wine session's desktop ready for the programs a test starts.
   The first program that asks for the desktop window starts the desktop
   process and gives it ten seconds; a desktop process slower than that
   (starting a process takes most of a minute on a busy emulated machine)
   finds the desktop window already made without it and ends, and the
   session's programs are then left without a display driver: their
   windows and message boxes fail. This helper starts the desktop process
   itself, before anything asks for the desktop window, waits until it is
   ready for input and has named its display driver (however long that
   takes, up to SECONDS, which only catches a hang), says "ready" (or "no
   desktop") on stdout, and stays until a line (or the end) comes on stdin,
   so that the session and its desktop last while the test's programs run.
   Usage: desktop_ready SECONDS. Exit status: 0 ready, 3 no desktop,
   1 usage error. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    DWORD limit = (DWORD)atoi(argv[1]) * 1000;
    DWORD start = GetTickCount();
    /* Where the session has its desktop already, this one finds it taken
       and ends at once. */
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    char command[] = "C:\\windows\\system32\\explorer.exe /desktop";
    if (CreateProcessA(NULL, command, NULL, NULL, FALSE, DETACHED_PROCESS, NULL, NULL, &startup, &process)) {
        WaitForInputIdle(process.hProcess, limit);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    /* The desktop process sets this property once its display driver is
       loaded; programs read it to load the same driver. The window is
       asked for on every turn: one not made yet may come later. */
    while (GetPropA(GetDesktopWindow(), "__wine_display_device_guid") == NULL && GetTickCount() - start < limit)
        Sleep(50);
    int ready = GetPropA(GetDesktopWindow(), "__wine_display_device_guid") != NULL;
    printf(ready ? "ready\n" : "no desktop\n");
    fflush(stdout);
    char line[16];
    if (fgets(line, sizeof line, stdin) == NULL)
        line[0] = '\0';  /* the end of stdin counts as a line */
    return ready ? 0 : 3;
}
