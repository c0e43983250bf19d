// How a screen saver finds the data folder the installer made for it:
// <common application data>\Quillot LLC\Vistamere\<name>\, or the same
// chain under <Windows>\All Users\Application Data where the machine has
// no common application-data folder.
#pragma once
#include <cstddef>

// The running program's bare name: its long file name cut at the last
// ".". The long form matters: system.ini names the saver by its short path.
bool OwnBareName(char* out, size_t size);

// The data folder for bareName, ending in a backslash.
bool SaverDataFolder(const char* bareName, char* out, size_t size);
