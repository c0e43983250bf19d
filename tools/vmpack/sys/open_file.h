// Opens a file named by a UTF-8 path for reading, however long the path.
// Only a regular file is read: a folder, a pipe or a device (which could
// block, or never end) is refused without waiting on it.
#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// nullptr with *why set (the reason, without the path) when it cannot be
// opened or is no regular file; *size gets its size.
FILE* OpenFileToRead(const std::string& path, uint64_t* size, std::string* why);

// Reads a whole file of at most limit bytes; on failure *error names the
// path and the reason. A larger file is refused before any of it is read;
// *sizeFound (when given) gets the size, so the caller can tell.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error,
                   uint64_t limit = UINT64_MAX, uint64_t* sizeFound = nullptr);
