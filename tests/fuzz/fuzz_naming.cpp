// Any record, base, index and name through the destination naming: bounded
// output, and a record that passes the suffix check stays in its folder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/naming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input must hold a whole record plus four bytes: the base (two bytes, low first), the
    // index and the folder length.
    if (size < RECORD_SIZE + 4)
        return 0;
    PackageRecord record;
    ParseRecord(data, &record);
    uint16_t base = static_cast<uint16_t>(data[RECORD_SIZE] | data[RECORD_SIZE + 1] << 8);
    uint32_t index = data[RECORD_SIZE + 2];
    // This is at most 255, so the backslash and terminator land at most at 256 in the 300-byte
    // folder.
    size_t folderLength = data[RECORD_SIZE + 3];
    char folder[300];
    // For example, a length of 3 gives the folder "fff\".
    std::memset(folder, 'f', sizeof folder);
    folder[folderLength] = '\\';
    folder[folderLength + 1] = '\0';
    char bare[64];
    // At most 63 bytes are taken, so the terminator fits in the 64-byte name.
    size_t bareLength = size - RECORD_SIZE - 4 < 63 ? size - RECORD_SIZE - 4 : 63;
    std::memcpy(bare, data + RECORD_SIZE + 4, bareLength);
    bare[bareLength] = '\0';
    char out[PATH_BUFFER_SIZE];
    if (!RecordDestination(index, &record, base, "C:\\W\\x.scr", folder, bare, out, sizeof out))
        return 0;
    if (std::strlen(out) >= sizeof out)
        __builtin_trap();
    if (index >= RECORD_FIRST_MEDIA && IsSafeNameSuffix(&record)) {
        // The file name begins just past the folder and its backslash.
        const char* name = out + folderLength + 1;
        if (std::strncmp(out, folder, folderLength + 1) != 0 || std::strpbrk(name, "\\/:") != nullptr ||
            std::strstr(name, "..") != nullptr)
            __builtin_trap();
    }
    return 0;
}
