// Checks made before anything is written: an existing screen saver of the
// same name, and room on the Windows drive.
#pragma once
#include <windows.h>

int CheckExistingScreenSaver();
// Compares the total package size (left in the install state by the
// package check that runs first) with the free space of the Windows drive.
int CheckDiskSpace();
DWORD GetFreeKilobytes(const char* path);
