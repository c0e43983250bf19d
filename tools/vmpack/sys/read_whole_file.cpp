/*
 * Reads a whole file into a byte vector, refusing one over limit and reporting each failure as
 * text starting with the path.
 */
#include "open_file.h"
#include "request/exit_status.h"

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out, std::string* error, uint64_t limit,
                   uint64_t* sizeFound)
{
    out->clear();
    uint64_t size = 0;
    std::string why;
    FILE* file = OpenFileToRead(path, &size, &why);
    // Set before any check, so a caller also sees the size of a file refused as too large.
    if (sizeFound != nullptr)
        *sizeFound = size;
    if (file == nullptr) {
        *error = path + ": " + why;
        return false;
    }
    if (size > limit) {
        std::fclose(file);
        *error = TooLargeMessage(path, size, limit);
        return false;
    }
    out->reserve(static_cast<size_t>(size));
    uint8_t block[1 << 16];
    size_t n;
    // A file that grows while it is read still stops at the limit.
    while (out->size() <= limit && (n = std::fread(block, 1, sizeof block, file)) > 0)
        out->insert(out->end(), block, block + n);
    // The loop tests the size only before each 64 KiB read, so at most one block past the limit is
    // kept.
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok)
        *error = path + ": read error";
    else if (out->size() > limit)
        ok = false, *error = path + ": grew past " + std::to_string(limit) + " bytes while it was read";
    return ok;
}
