#include "open_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error)
{
    FILE* file = OpenFileToRead(path);
    if (file == nullptr) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    out->clear();
    uint8_t block[1 << 16];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        out->insert(out->end(), block, block + n);
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok)
        *error = path + ": read error";
    return ok;
}
