// Loading DLLs from the system folder only. Windows looks for a DLL that is
// not one of its KnownDLLs in the program's own folder first, and an
// installer runs as administrator from a Downloads folder that any web page
// can leave a file in, so a DLL planted beside a program must never run.
#pragma once
#include <windows.h>

// The first call of every program: every later load by name (the program's
// own and the system DLLs' on its behalf) searches the system folder only.
// Where SetDefaultDllDirectories is missing, it takes the current folder
// out of the search, and LoadSystemDll loads by full path instead.
void RestrictDllSearchToSystemFolder();

// Loads name (e.g. "WINMM.DLL") from the system folder, never from the
// program's folder; nullptr when it is not there.
HMODULE LoadSystemDll(const char* name);

// The address of function in the system DLL name, loaded once and kept for
// the life of the process; nullptr when either is missing.
FARPROC SystemDllFunction(HMODULE* cache, const char* name, const char* function);
