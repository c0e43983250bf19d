// The entry in the machine's list of installed programs.
#pragma once

// False when the user may not change machine-wide settings; the message
// has then been shown. Leaves the key in place, empty if it was new.
bool CheckRegistryAccess();

// Writes the values of the uninstall entry; failures are not reported.
// Called only once the uninstaller at uninstallerPath was written whole by
// this run, so the entry never names a file the installer did not write.
void RegisterUninstallEntry(const char* uninstallerPath, const char* screenSaverPath);

// Removes the uninstall entry when the uninstaller could not be written
// whole: an entry an earlier installation left names the same path, where
// something else now stands. Failures are not reported.
void RemoveUninstallEntry();
