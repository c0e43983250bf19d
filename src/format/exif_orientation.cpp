#include "format/exif_orientation.h"

#include <cstring>

namespace {

enum : uint16_t {
    TAG_ORIENTATION = 0x0112,
    TYPE_SHORT = 3,
};

uint32_t Read16(const uint8_t* p, bool big)
{
    return big ? (static_cast<uint32_t>(p[0]) << 8 | p[1]) : (p[0] | static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Read32(const uint8_t* p, bool big)
{
    return big ? (Read16(p, true) << 16 | Read16(p + 2, true)) : (Read16(p, false) | Read16(p + 2, false) << 16);
}

int Checked(uint32_t value)
{
    return value >= ORIENTATION_UPRIGHT && value <= ORIENTATION_LAST ? static_cast<int>(value) : ORIENTATION_UPRIGHT;
}

}  // namespace

int ExifSegmentOrientation(const uint8_t* payload, size_t size)
{
    static const uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 6 + 8 || std::memcmp(payload, exif, 6) != 0)
        return ORIENTATION_UPRIGHT;
    // Offsets inside the TIFF structure count from its header.
    const uint8_t* tiff = payload + 6;
    size_t length = size - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return ORIENTATION_UPRIGHT;
    if (Read16(tiff + 2, big) != 42)
        return ORIENTATION_UPRIGHT;
    // Only the first directory is read: its tags describe the main image,
    // and no chain of directories is followed, so no loop can hold it.
    uint32_t directory = Read32(tiff + 4, big);
    if (directory < 8 || directory > length || length - directory < 2)
        return ORIENTATION_UPRIGHT;
    uint32_t entries = Read16(tiff + directory, big);
    size_t at = directory + 2;
    for (uint32_t i = 0; i < entries; ++i, at += 12) {
        if (length - at < 12)
            return ORIENTATION_UPRIGHT;  // the directory is cut short
        const uint8_t* entry = tiff + at;
        if (Read16(entry, big) != TAG_ORIENTATION)
            continue;
        // One SHORT, held in the first two bytes of the value field.
        if (Read16(entry + 2, big) != TYPE_SHORT || Read32(entry + 4, big) != 1)
            return ORIENTATION_UPRIGHT;
        return Checked(Read16(entry + 8, big));
    }
    return ORIENTATION_UPRIGHT;
}

int JpegOrientation(const uint8_t* bytes, size_t size)
{
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return ORIENTATION_UPRIGHT;
    size_t at = 2;
    while (size - at >= 4) {
        if (bytes[at] != 0xFF)
            return ORIENTATION_UPRIGHT;
        uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {  // a fill byte before the marker
            ++at;
            continue;
        }
        // The metadata segments come before the frame and its scan.
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                                 marker != 0xC8 && marker != 0xCC))
            return ORIENTATION_UPRIGHT;
        uint32_t length = Read16(bytes + at + 2, true);
        if (length < 2 || length > size - at - 2)
            return ORIENTATION_UPRIGHT;
        if (marker == 0xE1) {
            const uint8_t* payload = bytes + at + 4;
            if (length - 2 >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
                return ExifSegmentOrientation(payload, length - 2);
        }
        at += 2 + length;
    }
    return ORIENTATION_UPRIGHT;
}

UprightSteps StepsToUpright(int orientation)
{
    switch (orientation) {
    case 2: return {0, true};
    case 3: return {2, false};
    case 4: return {2, true};   // upside down, mirrored: a flip top to bottom
    case 5: return {1, true};   // the transpose
    case 6: return {1, false};
    case 7: return {3, true};   // the transverse
    case 8: return {3, false};
    default: return {0, false};
    }
}

bool OrientationSwapsSides(int orientation)
{
    return StepsToUpright(orientation).quarterTurns % 2 == 1;
}

const char* OrientationText(int orientation)
{
    switch (orientation) {
    case 2: return "mirrored";
    case 3: return "turned 180";
    case 4: return "turned 180, mirrored";
    case 5: return "turned 90 right, mirrored";
    case 6: return "turned 90 right";
    case 7: return "turned 90 left, mirrored";
    case 8: return "turned 90 left";
    default: return "upright";
    }
}
