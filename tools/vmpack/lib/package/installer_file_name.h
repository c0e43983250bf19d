// What an installer file is called when the author names none, and the
// extension an output named without one is given: Windows starts only a
// file whose name ends in .exe when it is double-clicked.
#pragma once
#include <string>

// "<name> Setup.exe": the screen saver's name, as typed, then " Setup.exe".
std::string DefaultInstallerFileName(const std::string& screenSaverName);

// path with ".exe" added when its last part has no extension ("t" becomes
// "t.exe"); a path whose last part has one ("t.bin", "Setup.EXE") is kept.
std::string WithInstallerExtension(const std::string& path);
