// Opens a file named by a UTF-8 path for reading, however long the path.
#pragma once
#include <cstdio>
#include <string>

// nullptr with errno set when it cannot be opened.
FILE* OpenFileToRead(const std::string& path);
