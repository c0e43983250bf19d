// Finds the manifest inside an installer executable by walking its PE
// headers and resource directory in the file itself, always following the
// first entry of each of the three resource levels.
#pragma once
#include <cstdint>

#include "format/byte_source.h"
#include "format/package_status.h"

enum : uint32_t {
    DOS_LFANEW_OFFSET = 60,
    PE_SIGNATURE_SIZE = 4,
    COFF_HEADER_SIZE = 20,
    OPTIONAL_HEADER_SIZE = 224,  // PE32 with 16 data directories
    SECTION_HEADER_SIZE = 40,
    RESOURCE_DIRECTORY_SIZE = 16,
    RESOURCE_ENTRY_SIZE = 8,
    RESOURCE_DATA_ENTRY_SIZE = 16,
    MAX_SECTION_COUNT = 96,
};

struct ManifestLocation {
    uint32_t manifestOffset;     // file offset of the manifest's first byte
    uint32_t resourceRaw;        // PointerToRawData of ".rsrc"
    uint32_t resourceVirtual;    // VirtualAddress of ".rsrc"
    uint32_t dataEntryOffset;    // file offset of the data entry found
    uint32_t declaredSize;       // size recorded in that data entry
    uint32_t sectionHeaderOffset;  // file offset of the ".rsrc" section header
};

// Walks from the start of the file; on success the source is positioned on
// the manifest's first byte.
PackageStatus LocateManifest(ByteSource* source, ManifestLocation* location);
