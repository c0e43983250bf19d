// The machine's common application-data folder, from SHFOLDER.DLL in the
// system folder, looked up at run time (older systems lack it).
#pragma once

// Fills folder (MAX_PATH bytes); empty when the library, the entry point or
// the call fails.
void CommonAppDataFolder(char* folder);
