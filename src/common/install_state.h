// The install-wide state: one static instance for the process, written and
// read by the shell and the engine on the program's only thread.
#pragma once
#include <windows.h>

#include "common/constants.h"

enum RunMode { RUN_SILENT = 1, RUN_INTERACTIVE = 2 };

struct InstallState {
    HINSTANCE instance;
    int runMode;                                   // RUN_INTERACTIVE at start
    char screenSaverName[NAME_FIELD_SIZE];         // trimmed after the checks
    char screenSaverFileName[PATH_BUFFER_SIZE];    // name + ".scr", later full path
    DWORD totalPackageSize;
    HWND installingDialog;
    bool abortRequested;                           // never cleared
    bool uninstallerInProgress;
    char dataFolder[PATH_BUFFER_SIZE];             // ends in a backslash
    char missingMedia[256];                        // ".EXT\r\n" entries
    int exitStatus;                                // 0 unless files were not installed
};

extern InstallState g_state;

inline bool IsInteractive()
{
    return g_state.runMode == RUN_INTERACTIVE;
}
