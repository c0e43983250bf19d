// Files shipped beside the program (the installer stub and the uninstaller
// in the Windows zip), used when the build names none.
#pragma once
#include <string>

// The path of name in the program's own folder when such a file is there;
// "" otherwise (always "" where nothing ships beside the program).
std::string CompanionFilePath(const std::string& name);
