// The install-wide state: one static instance for the process, written and
// read by the shell and the engine on the program's only thread.
#pragma once
#include <windows.h>

#include "format/constants.h"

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
    // What the run could not do, kept so the user is told and the process
    // ends with a non-zero status.
    char failedFiles[1024];                        // destinations, one per line
    bool screenSaverInstalled;                     // record 0 written whole
    bool uninstallerInstalled;                     // record 2 written whole
};

// The installer process's own exit status (the toolkit has its own).
enum InstallerExitStatus {
    EXIT_INSTALLED = 0,        // also a declined prompt or an abort
    EXIT_FILES_FAILED = 1,     // some files could not be installed
    EXIT_DAMAGED_PACKAGE = 2,  // the package is damaged; nothing was written
    EXIT_PATH_TOO_LONG = 3,    // a destination does not fit MAX_PATH; nothing was written
    // A level of the data folder chain is a link or another user's and could
    // not be moved aside, or could not be protected; nothing was written.
    EXIT_DATA_FOLDER_UNSAFE = 4,
};

extern InstallState g_state;

inline bool IsInteractive()
{
    return g_state.runMode == RUN_INTERACTIVE;
}
