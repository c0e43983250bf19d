// Where the installer writes: the screen saver in the Windows directory, the
// rest in a data folder under the common application-data folder.
#pragma once
#include <cstddef>

// The Windows directory, a backslash, and the screen-saver file name. False
// when the directory cannot be had or the path would not fit.
bool BuildScreenSaverPath(char* path, size_t size);

// Fills the data folder path of the install state (ending in a backslash)
// without creating anything. False when it would not fit in MAX_PATH.
bool ComputeDataFolder();

// Creates the data folder chain level by level, giving the levels that are
// the installer's own (and any it makes) the data folder's security;
// failures are not reported here (the file creations that follow report
// them).
void CreateDataFolder();

// The two together, as the run uses them.
bool PrepareDataFolder();
