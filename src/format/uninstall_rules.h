// What the uninstaller may delete: a line of INSTALL.LOG names a file it
// removes only when that file lies directly in the screen saver's own data
// folder, or is the Windows directory's <name>.scr. Anything else in the
// log (a crafted or damaged line) is ignored, never deleted.
#pragma once

// dataFolder ends in a backslash; screenSaverPath is <Windows>\<name>.scr.
// Comparisons ignore ASCII case, as Windows file names do.
bool UninstallerMayRemove(const char* loggedPath, const char* dataFolder, const char* screenSaverPath);
