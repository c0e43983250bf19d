// Numbers shown to the user are grouped by three digits with commas.
#pragma once
#include <cstdint>

enum { THOUSANDS_BUFFER_SIZE = 32 };

// Writes the grouped decimal text of value into out (at least 32 bytes) and
// returns out.
char* FormatThousands(uint32_t value, char* out);

// The disk-space rule: the package needs its byte count in whole kilobytes
// (rounded down), and free space must exceed that; equal is too little.
// 0xFFFFFFFF (free space unknown) never counts as short.
inline uint32_t KilobytesNeeded(uint32_t totalBytes)
{
    return totalBytes >> 10;
}

inline bool DiskSpaceIsShort(uint32_t freeKilobytes, uint32_t totalBytes)
{
    return !(freeKilobytes > KilobytesNeeded(totalBytes));
}
