// Opens a file named by a UTF-8 path for reading, however long the path.
#pragma once
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// nullptr with errno set when it cannot be opened.
FILE* OpenFileToRead(const std::string& path);

// Reads a whole file; on failure *error names the path and the reason.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error);
