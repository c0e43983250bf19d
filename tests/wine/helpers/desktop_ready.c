/* Holds a Wine session's desktop ready for the programs a test starts.
   The first program with windows in a session starts the desktop process
   and gives it ten seconds to load the display driver; on a slow machine
   it may take longer, and the program is then left without a driver: its
   windows and message boxes fail. This helper is started first, waits
   for the desktop to name its display driver (however long that takes,
   up to SECONDS, which only catches a hang), says "ready" (or "no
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
