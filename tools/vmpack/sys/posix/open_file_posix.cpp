#include "open_file.h"

FILE* OpenFileToRead(const std::string& path)
{
    return std::fopen(path.c_str(), "rb");
}
