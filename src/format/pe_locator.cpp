/*
 * Locates the manifest by reading an executable's headers straight from the byte source. The DOS
 * header gives the PE header offset, and the section table gives the ".rsrc" section's raw and
 * virtual addresses. Three resource levels are then walked through each level's first entry to a
 * data entry, whose virtual address is turned into a file offset. Every read goes through ReadAt,
 * which seeks first, and LocateManifest ends by seeking to the manifest.
 */
#include "format/pe_locator.h"

#include <cstring>

// Fails when either the seek or the full read fails.
static bool ReadAt(ByteSource* source, uint64_t position, void* buffer, size_t n)
{
    return SeekTo(source, position) && ReadExact(source, buffer, n);
}

// Finds the ".rsrc" section header, bounded by the file header's count.
static PackageStatus FindResourceSection(ByteSource* source, ManifestLocation* location,
                                         uint64_t* resourceBase)
{
    uint8_t dos[64];
    if (!ReadAt(source, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z')
        return PACKAGE_NOT_PE;
    // The 32-bit e_lfanew field is widened to 64 bits, so adding header sizes to it cannot wrap.
    uint64_t peOffset = LoadLe32(dos + DOS_LFANEW_OFFSET);
    uint8_t headers[PE_SIGNATURE_SIZE + COFF_HEADER_SIZE + OPTIONAL_HEADER_SIZE];
    if (!ReadAt(source, peOffset, headers, sizeof headers))
        return PACKAGE_NOT_PE;
    if (std::memcmp(headers, "PE\0\0", 4) != 0)
        return PACKAGE_NOT_PE;
    // The section count sits 2 bytes into the COFF header. Capping it bounds the loop however
    // large the stored count is.
    uint32_t sectionCount = LoadLe16(headers + PE_SIGNATURE_SIZE + 2);
    if (sectionCount > MAX_SECTION_COUNT)
        sectionCount = MAX_SECTION_COUNT;
    uint64_t position = peOffset + sizeof headers;
    for (uint32_t i = 0; i < sectionCount; ++i, position += SECTION_HEADER_SIZE) {
        uint8_t section[SECTION_HEADER_SIZE];
        if (!ReadAt(source, position, section, sizeof section))
            return PACKAGE_NO_RESOURCES;
        char name[9];
        // An 8-byte section name has no terminator when all 8 bytes are used, so a ninth zero byte
        // is added before comparing.
        std::memcpy(name, section, 8);
        name[8] = '\0';
        if (std::strcmp(name, ".rsrc") == 0) {
            location->sectionHeaderOffset = static_cast<uint32_t>(position);
            // VirtualAddress lies at byte 12 of the section header and PointerToRawData at byte
            // 20.
            location->resourceVirtual = LoadLe32(section + 12);
            location->resourceRaw = LoadLe32(section + 20);
            *resourceBase = location->resourceRaw;
            return PACKAGE_OK;
        }
    }
    return PACKAGE_NO_RESOURCES;
}

PackageStatus LocateManifest(ByteSource* source, ManifestLocation* location)
{
    std::memset(location, 0, sizeof *location);
    uint64_t resourceBase = 0;
    PackageStatus status = FindResourceSection(source, location, &resourceBase);
    if (status != PACKAGE_OK)
        return status;

    // Every directory starts with a 16-byte header, so an offset taken from
    // the entry base lands directly on the subdirectory's first entry.
    uint64_t entryBase = resourceBase + RESOURCE_DIRECTORY_SIZE;
    uint8_t entry[RESOURCE_ENTRY_SIZE];
    if (!ReadAt(source, entryBase, entry, sizeof entry))
        return PACKAGE_BAD_RESOURCES;
    for (int level = 2; level <= 3; ++level) {
        // Offsets to subdirectories carry a flag in the top bit, so it is masked off before
        // adding.
        uint64_t next = entryBase + (LoadLe32(entry + 4) & 0x7FFFFFFFu);
        if (!ReadAt(source, next, entry, sizeof entry))
            return PACKAGE_BAD_RESOURCES;
    }
    // A data entry's offset has its top bit clear; it is taken unmasked.
    uint64_t dataEntry = resourceBase + LoadLe32(entry + 4);
    uint8_t data[RESOURCE_DATA_ENTRY_SIZE];
    if (!ReadAt(source, dataEntry, data, sizeof data))
        return PACKAGE_BAD_RESOURCES;
    // Virtual to file offset: 0x5010 - 0x5000 + 0x3000 = 0x3010. Signed 64-bit arithmetic makes an
    // address below the section come out negative instead of wrapping.
    int64_t manifest = static_cast<int64_t>(LoadLe32(data)) -
                       static_cast<int64_t>(location->resourceVirtual) +
                       static_cast<int64_t>(location->resourceRaw);
    // Kept inside the file and below 2^31, so it fits the 32-bit manifestOffset field.
    if (manifest < 0 || static_cast<uint64_t>(manifest) >= source->size ||
        manifest > 0x7FFFFFFF)
        return PACKAGE_BAD_RESOURCES;
    if (!SeekTo(source, static_cast<uint64_t>(manifest)))
        return PACKAGE_BAD_RESOURCES;
    location->dataEntryOffset = static_cast<uint32_t>(dataEntry);
    location->declaredSize = LoadLe32(data + 4);
    location->manifestOffset = static_cast<uint32_t>(manifest);
    return PACKAGE_OK;
}
