// Checks made before anything is written: an existing screen saver of the
// same name, and room on the Windows drive.
#pragma once
#include <windows.h>

int CheckExistingScreenSaver();
int CheckDiskSpace();
DWORD GetFreeKilobytes(const char* path);
