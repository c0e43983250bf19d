// The entry in the machine's list of installed programs.
#pragma once

// False when the user may not change machine-wide settings; the message
// has then been shown. Leaves the key in place, empty if it was new.
bool CheckRegistryAccess();

// Writes the seven values of the uninstall entry; failures are not reported.
void RegisterUninstallEntry(const char* uninstallerPath, const char* screenSaverPath);
