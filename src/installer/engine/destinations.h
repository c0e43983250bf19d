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

// Makes or finds the data folder chain level by level, before anything is
// written into it. No level is used as found unless it is a plain folder
// (not a junction, symbolic link or other reparse point) owned by SYSTEM,
// Administrators or the installing account, judged from a handle that did
// not follow it; any other level of the installer's own is moved aside
// under a new name and made anew. The installer's levels get the data
// folder's security (in their creation, or through the handle). False
// when a level could not be made safe: refusedLevel then names it, and
// nothing of this run is left.
bool CreateDataFolder(char* refusedLevel, size_t size);

// Closes the handles that keep the chain's levels from being renamed while
// the installation writes into them.
void ReleaseDataFolder();
