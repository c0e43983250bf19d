/*
 * Reads the TIFF header's byte order and magic, finds the Exif directory pointer in the first
 * directory, then finds the date entry in that directory and parses its fixed-layout text. Each
 * offset is checked against the payload before it is used, and any failed check returns a
 * DateTaken with known false.
 */
#include "format/exif_date.h"

#include <cstring>

namespace {

enum : uint16_t {
    TAG_EXIF_DIRECTORY = 0x8769,
    TAG_DATE_TIME_ORIGINAL = 0x9003,
    TYPE_ASCII = 2,
    TYPE_LONG = 4,
};

struct Tiff {
    const uint8_t* bytes;
    size_t length;
    bool big;
};

// big picks the byte order: for the bytes 12 34, big gives 0x1234 and little gives 0x3412.
uint32_t Read16(const uint8_t* p, bool big)
{
    return big ? (static_cast<uint32_t>(p[0]) << 8 | p[1]) : (p[0] | static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Read32(const uint8_t* p, bool big)
{
    return big ? (Read16(p, true) << 16 | Read16(p + 2, true)) : (Read16(p, false) | Read16(p + 2, false) << 16);
}

// The 12-byte entry of tag in the directory at offset, or nullptr.
const uint8_t* FindEntry(const Tiff& tiff, uint32_t offset, uint16_t tag)
{
    // An offset below 8 would point into the TIFF header, and the entry count needs 2 bytes within
    // the payload.
    if (offset < 8 || offset > tiff.length || tiff.length - offset < 2)
        return nullptr;
    uint32_t entries = Read16(tiff.bytes + offset, tiff.big);
    size_t at = offset + 2;
    for (uint32_t i = 0; i < entries; ++i, at += 12) {
        // Stops at the first entry that would run past the end. With length 100 and offset 90, the
        // entry at 92 has only 8 bytes left, so nothing is found.
        if (tiff.length - at < 12)
            return nullptr;
        if (Read16(tiff.bytes + at, tiff.big) == tag)
            return tiff.bytes + at;
    }
    return nullptr;
}

bool Digits(const char* text, int count, int* value)
{
    *value = 0;
    for (int i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

DateTaken ExifSegmentDateTaken(const uint8_t* payload, size_t size)
{
    static const uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    DateTaken date;
    if (payload == nullptr || size < 6 + 8 || std::memcmp(payload, exif, 6) != 0)
        return date;
    Tiff tiff = {payload + 6, size - 6, false};
    if (tiff.bytes[0] == 'M' && tiff.bytes[1] == 'M')
        tiff.big = true;
    else if (!(tiff.bytes[0] == 'I' && tiff.bytes[1] == 'I'))
        return date;
    if (Read16(tiff.bytes + 2, tiff.big) != 42)
        return date;
    // Two directories, each read once: no chain is followed.
    const uint8_t* pointer = FindEntry(tiff, Read32(tiff.bytes + 4, tiff.big), TAG_EXIF_DIRECTORY);
    // The pointer must be one LONG, and its value field at entry + 8 holds the Exif directory's
    // offset.
    if (pointer == nullptr || Read16(pointer + 2, tiff.big) != TYPE_LONG || Read32(pointer + 4, tiff.big) != 1)
        return date;
    const uint8_t* entry = FindEntry(tiff, Read32(pointer + 8, tiff.big), TAG_DATE_TIME_ORIGINAL);
    // "YYYY:MM:DD HH:MM:SS" and its NUL: 20 ASCII bytes, held elsewhere.
    if (entry == nullptr || Read16(entry + 2, tiff.big) != TYPE_ASCII || Read32(entry + 4, tiff.big) < 19)
        return date;
    // A value of 19 or more bytes never fits the 4-byte value field, so bytes 8..11 are always an
    // offset.
    uint32_t at = Read32(entry + 8, tiff.big);
    if (at > tiff.length || tiff.length - at < 19)
        return date;
    const char* t = reinterpret_cast<const char*>(tiff.bytes + at);
    if (t[4] != ':' || t[7] != ':' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return date;
    DateTaken read;
    if (!Digits(t, 4, &read.year) || !Digits(t + 5, 2, &read.month) || !Digits(t + 8, 2, &read.day) ||
        !Digits(t + 11, 2, &read.hour) || !Digits(t + 14, 2, &read.minute) || !Digits(t + 17, 2, &read.second))
        return date;
    static const int DAYS[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February allows 29 days in every year, and an all-zero date fails the year and month checks.
    if (read.year < 1601 || read.month < 1 || read.month > 12 || read.day < 1 || read.day > DAYS[read.month - 1] ||
        read.hour > 23 || read.minute > 59 || read.second > 59)
        return date;
    read.known = true;
    return read;
}
