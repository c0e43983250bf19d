/*
 * Reads and checks the manifest of an installer package: a header (licence length, the skipped
 * licence text, a fixed-size screen-saver name field, a media number base) followed by fixed-size
 * little-endian records that end at one whose stored size is zero. ParseRecord and SerializeRecord
 * map one byte layout in both directions. CheckPackage drives the reader in order:
 * ReadManifestHeader first, which leaves the source on the first record, then ReadRecord until the
 * end marker. Along the way it applies the name rules built from IsForbiddenInFileName and
 * IsReservedDeviceName, and bounds each record. FindOverlappingRecords is a separate check over
 * extents the caller gathers.
 */
#include "format/manifest.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/bounded_text.h"

// Byte layout: offset at 0, stored size at 4, unpacked size at 8, the suffix field from 12 and the
// kind marker at 27. The suffix bytes are copied raw, with no terminator added.
void ParseRecord(const uint8_t raw[RECORD_SIZE], PackageRecord* record)
{
    record->dataOffset = LoadLe32(raw);
    record->storedSize = LoadLe32(raw + 4);
    record->unpackedSize = LoadLe32(raw + 8);
    std::memcpy(record->nameSuffix, raw + 12, SUFFIX_FIELD_SIZE);
    record->kindMarker = raw[27];
}

// Writes v least significant byte first; e.g. 0x12345678 becomes the bytes 78 56 34 12.
static void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Uses the same offsets as ParseRecord, so a serialized record parses back to the same fields.
void SerializeRecord(const PackageRecord* record, uint8_t raw[RECORD_SIZE])
{
    StoreLe32(raw, record->dataOffset);
    StoreLe32(raw + 4, record->storedSize);
    StoreLe32(raw + 8, record->unpackedSize);
    std::memcpy(raw + 12, record->nameSuffix, SUFFIX_FIELD_SIZE);
    raw[27] = record->kindMarker;
}

// Every failed read or skip reports PACKAGE_TRUNCATED. The licence text is skipped rather than
// stored, so only its length is kept.
PackageStatus ReadManifestHeader(ByteSource* source, ManifestHeader* header)
{
    uint8_t two[2];
    if (!ReadExact(source, two, 2))
        return PACKAGE_TRUNCATED;
    header->licenceLength = LoadLe16(two);
    if (!SkipBytes(source, header->licenceLength))
        return PACKAGE_TRUNCATED;
    if (!ReadExact(source, header->screenSaverName, NAME_FIELD_SIZE))
        return PACKAGE_TRUNCATED;
    if (!ReadExact(source, two, 2))
        return PACKAGE_TRUNCATED;
    header->mediaNumberBase = LoadLe16(two);
    return PACKAGE_OK;
}

PackageStatus ReadRecord(ByteSource* source, PackageRecord* record, bool* atEnd)
{
    uint8_t raw[RECORD_SIZE];
    *atEnd = false;
    // A short read here means the table never reached a zero stored size, which is why this
    // reports PACKAGE_NO_END_MARKER and not PACKAGE_TRUNCATED.
    if (!ReadExact(source, raw, sizeof raw))
        return PACKAGE_NO_END_MARKER;
    ParseRecord(raw, record);
    *atEnd = record->storedSize == 0;
    return PACKAGE_OK;
}

// Stored 100 with unpacked 0 gives 100 (raw); stored 100 with unpacked 250 gives 250.
uint32_t InstalledSize(const PackageRecord* record)
{
    return record->unpackedSize != 0 ? record->unpackedSize : record->storedSize;
}

size_t MaxScreenSaverNameLength()
{
    return MAX_FILE_NAME_LENGTH - 4;  // room for ".scr" or ".dat"
}

bool IsForbiddenInFileName(unsigned char c)
{
    // Separators would move the file elsewhere; the rest cannot stand in a
    // Windows file name at all.
    return c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// Only the part before the first dot counts, with its trailing blanks dropped. For example, "com1
// .txt" gives 5 before the dot and 4 after trimming, so base is "COM1" and the name is reserved.
bool IsReservedDeviceName(const char* name)
{
    size_t length = std::strcspn(name, ".");
    while (length > 0 && name[length - 1] == ' ')
        --length;
    // base holds four letters plus a terminator, and the length check below keeps the copy within
    // it.
    char base[5] = {};
    if (length < 3 || length > 4)
        return false;
    for (size_t i = 0; i < length; ++i)
        base[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (length == 3)
        return std::strcmp(base, "CON") == 0 || std::strcmp(base, "PRN") == 0 || std::strcmp(base, "AUX") == 0 ||
               std::strcmp(base, "NUL") == 0;
    // COM1..COM9 and LPT1..LPT9; Windows reserves the superscript digits
    // (Windows-1252 0xB9, 0xB2, 0xB3) as well.
    unsigned char digit = static_cast<unsigned char>(base[3]);
    bool number = (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    return number && (std::strncmp(base, "COM", 3) == 0 || std::strncmp(base, "LPT", 3) == 0);
}

// Checks run in a fixed order and only the first problem is reported. *where is set only for
// NAME_BAD_CHARACTER and stays 0 otherwise.
NameProblem FindScreenSaverNameProblem(const char* name, size_t* where)
{
    *where = 0;
    size_t length = std::strlen(name);
    if (length == 0)
        return NAME_EMPTY;
    if (length > MaxScreenSaverNameLength())
        return NAME_TOO_LONG;
    for (size_t i = 0; i < length; ++i) {
        if (IsForbiddenInFileName(static_cast<unsigned char>(name[i]))) {
            *where = i;
            return NAME_BAD_CHARACTER;
        }
    }
    // Windows drops dots at the end of a file name, so "a." would be
    // installed as "a" and "..." would name the parent folder.
    if (name[length - 1] == '.')
        return NAME_ENDS_IN_DOT;
    // "CON.scr" would open the console, and C:\Windows\CON.scr is a device
    // path on many Windows versions.
    if (IsReservedDeviceName(name))
        return NAME_RESERVED_DEVICE;
    return NAME_OK;
}

// A field with no NUL anywhere in it is rejected before copying, so the copy is a terminated
// string for TrimTrailingBlanks and strlen. The stored field itself is left unchanged.
bool IsUsableScreenSaverName(const char field[NAME_FIELD_SIZE])
{
    if (std::memchr(field, '\0', NAME_FIELD_SIZE) == nullptr)
        return false;
    char name[NAME_FIELD_SIZE];
    std::memcpy(name, field, NAME_FIELD_SIZE);
    TrimTrailingBlanks(name);
    size_t where;
    return FindScreenSaverNameProblem(name, &where) == NAME_OK;
}

// Stops at the first NUL or after SUFFIX_FIELD_SIZE bytes and then terminates, so out needs one
// byte more than the field. Blank padding is kept.
void CopyNameSuffix(const PackageRecord* record, char out[SUFFIX_FIELD_SIZE + 1])
{
    size_t n = 0;
    while (n < SUFFIX_FIELD_SIZE && record->nameSuffix[n] != '\0') {
        out[n] = record->nameSuffix[n];
        ++n;
    }
    out[n] = '\0';
}

bool IsSafeNameSuffix(const PackageRecord* record)
{
    char suffix[SUFFIX_FIELD_SIZE + 1];
    CopyNameSuffix(record, suffix);
    // Rejects any backslash, slash or colon, and any two dots in a row; e.g. "..\x" fails on both
    // counts.
    return std::strpbrk(suffix, "\\/:") == nullptr && std::strstr(suffix, "..") == nullptr;
}

// The summary is zeroed first. On failure, recordCount and totalSize hold what was counted before
// the faulty record. Header and name failures leave badRecord at 0.
PackageStatus CheckPackage(ByteSource* source, PackageSummary* summary)
{
    std::memset(summary, 0, sizeof *summary);
    ManifestHeader header;
    PackageStatus status = ReadManifestHeader(source, &header);
    if (status != PACKAGE_OK)
        return status;
    if (!IsUsableScreenSaverName(header.screenSaverName))
        return PACKAGE_BAD_NAME;
    for (uint32_t index = 0;; ++index) {
        PackageRecord record;
        bool atEnd = false;
        // Set before the read, so a failed ReadRecord reports the index of the record that could
        // not be read.
        summary->badRecord = index;
        status = ReadRecord(source, &record, &atEnd);
        if (status != PACKAGE_OK)
            return status;
        if (atEnd)
            break;
        // The sum is taken in 64 bits, so an offset near 2^32 plus a size cannot wrap to a small
        // number and pass.
        if (static_cast<uint64_t>(record.dataOffset) + record.storedSize > source->size)
            return PACKAGE_DATA_PAST_END;
        if (record.unpackedSize > MAX_UNPACKED_SIZE || record.storedSize > MAX_UNPACKED_SIZE)
            return PACKAGE_SIZE_TOO_LARGE;
        // Records 0 to 2 get fixed names, so only media records (index 3 and on) use their suffix.
        if (index >= 3 && !IsSafeNameSuffix(&record))
            return PACKAGE_BAD_SUFFIX;
        summary->totalSize += InstalledSize(&record);
        summary->recordCount = index + 1;
    }
    // Reset on success, so badRecord is 0 whenever the status is PACKAGE_OK.
    summary->badRecord = 0;
    return PACKAGE_OK;
}

// Sorts in place, so the caller's order is lost. Among equal starts, the lower record number comes
// first. For example, record 4 at [0,100) and record 3 at [60,80): after sorting, record 3 comes
// second, and 60 < 100 sets *badRecord to 3.
PackageStatus FindOverlappingRecords(StoredExtent* extents, size_t count, uint32_t* badRecord)
{
    std::sort(extents, extents + count, [](const StoredExtent& a, const StoredExtent& b) {
        return a.start != b.start ? a.start < b.start : a.record < b.record;
    });
    uint64_t reached = 0;  // the end of every extent so far
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && extents[i].start < reached) {
            *badRecord = extents[i].record;
            return PACKAGE_OVERLAPPING_DATA;
        }
        reached = std::max(reached, extents[i].end);
    }
    return PACKAGE_OK;
}
