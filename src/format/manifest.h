// The manifest that follows the "LASTRES" resource's first byte: licence
// text, screen-saver name, media numbering base and the file record table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/constants.h"
#include "format/byte_source.h"
#include "format/package_status.h"

struct PackageRecord {
    uint32_t dataOffset;    // absolute file offset of the stored bytes
    uint32_t storedSize;    // 0 marks the end of the table
    uint32_t unpackedSize;  // 0: stored raw; otherwise compressed
    char nameSuffix[SUFFIX_FIELD_SIZE];  // blank-padded, may hold a NUL
    uint8_t kindMarker;     // '_' -> JUK_, 0 -> JUKE, other -> FILE
};

struct ManifestHeader {
    uint16_t licenceLength;
    char screenSaverName[NAME_FIELD_SIZE];  // the field as stored
    uint16_t mediaNumberBase;
};

void ParseRecord(const uint8_t raw[RECORD_SIZE], PackageRecord* record);
void SerializeRecord(const PackageRecord* record, uint8_t raw[RECORD_SIZE]);

// From the manifest's first byte, reads the header the way every reader
// does (read L, skip L, read the name, read the base), leaving the source on
// the first record.
PackageStatus ReadManifestHeader(ByteSource* source, ManifestHeader* header);

// Reads one record. At the end marker sets *atEnd. A short read means the
// table ran into the end of the file.
PackageStatus ReadRecord(ByteSource* source, PackageRecord* record, bool* atEnd);

// The size a record takes once installed: unpackedSize, or storedSize for
// a record stored raw.
uint32_t InstalledSize(const PackageRecord* record);

// Why a screen-saver name (trailing blanks removed) cannot name its files.
enum NameProblem {
    NAME_OK = 0,
    NAME_EMPTY,
    NAME_TOO_LONG,          // longer than MaxScreenSaverNameLength()
    NAME_ENDS_IN_DOT,       // Windows would drop the dot
    NAME_BAD_CHARACTER,     // a separator, a control character or one of *?"<>|
    NAME_RESERVED_DEVICE,   // CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension
};

// The longest name, in bytes as stored: "<name>.scr" and "<name>.dat" must
// each fit in one file-name component.
size_t MaxScreenSaverNameLength();

// Characters that cannot stand in a Windows file name.
bool IsForbiddenInFileName(unsigned char c);

// True when Windows takes the file name for a device: its part before the
// first dot, trailing blanks removed, is a reserved device name in any case.
bool IsReservedDeviceName(const char* name);

// The first problem of a NUL-terminated name; *where gets the byte index of
// a bad character.
NameProblem FindScreenSaverNameProblem(const char* name, size_t* where);

// True when the stored name holds its NUL within the field and, with
// trailing blanks removed, has no NameProblem.
bool IsUsableScreenSaverName(const char field[NAME_FIELD_SIZE]);

// The suffix text of a media record: up to its first NUL, at most 15.
void CopyNameSuffix(const PackageRecord* record, char out[SUFFIX_FIELD_SIZE + 1]);

// False when the suffix could lead a media file out of its folder.
bool IsSafeNameSuffix(const PackageRecord* record);

struct PackageSummary {
    uint32_t recordCount;    // records before the end marker
    uint64_t totalSize;      // sum of InstalledSize (up to 2^32 records of 2^31 bytes)
    uint32_t badRecord;      // index of the first faulty record, if any
};

// Checks, from the manifest's first byte, everything the installer relies
// on before it writes a byte: a readable header, a usable name, a complete
// table, data inside the file, sizes below 2^31 and safe media suffixes.
PackageStatus CheckPackage(ByteSource* source, PackageSummary* summary);

// Where one record's stored bytes lie: [start, end) in the file.
struct StoredExtent {
    uint32_t start;
    uint64_t end;
    uint32_t record;
};

// Sorts the extents by where they start and looks for two that share a
// byte: no builder writes that, and a package built so would make every
// reader decode the same bytes again and again. PACKAGE_OVERLAPPING_DATA
// names the later-starting record of the first such pair in *badRecord.
// Allocates nothing.
PackageStatus FindOverlappingRecords(StoredExtent* extents, size_t count, uint32_t* badRecord);
