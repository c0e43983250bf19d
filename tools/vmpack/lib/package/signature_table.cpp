/*
 * Finds a program's certificate table from the security entry among its optional header's data
 * directories. ReadSignatureTable, used on an opened package, also checks that the table lies
 * within the file and clear of the manifest and every record. IsSignedProgram checks a whole image
 * held in memory for any table that lies inside it.
 */
#include "package/signature_table.h"

#include "format/byte_source.h"
#include "format/pe_locator.h"

namespace {

enum : uint32_t {
    DATA_DIRECTORIES_OFFSET = 96,  // within the PE32 optional header
    DATA_DIRECTORIES_OFFSET_PLUS = 112,  // within the PE32+ (64-bit) one
    PE32_MAGIC = 0x10B,
    PE32_PLUS_MAGIC = 0x20B,
    SECURITY_DIRECTORY = 4,
};

// The ranges are half-open: [10, 20) and [20, 30) touch but do not overlap.
bool Overlaps(uint64_t start, uint64_t end, uint64_t otherStart, uint64_t otherEnd)
{
    return start < otherEnd && otherStart < end;
}

}  // namespace

SignatureState ReadSignatureTable(ByteSource* image, uint64_t manifestEnd,
                                  const std::vector<PackageRecord>& records, SignatureTable* table)
{
    *table = SignatureTable{};
    uint8_t word[8];
    if (image->size < DOS_LFANEW_OFFSET + 4 || !SeekTo(image, DOS_LFANEW_OFFSET) || !ReadExact(image, word, 4))
        return SIGNATURE_NONE;
    // The optional header follows the PE signature and COFF header, which are found from the
    // 32-bit offset stored at DOS_LFANEW_OFFSET.
    uint64_t optional = static_cast<uint64_t>(LoadLe32(word)) + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE;
    // The security entry is the fifth 8-byte data directory, 128 bytes into a PE32 optional
    // header.
    uint64_t entry = optional + DATA_DIRECTORIES_OFFSET + 8 * SECURITY_DIRECTORY;
    if (entry + 8 > image->size || !SeekTo(image, entry) || !ReadExact(image, word, 8))
        return SIGNATURE_NONE;
    table->offset = LoadLe32(word);
    table->size = LoadLe32(word + 4);
    // Only an entry of all zeros means no table; a zero size with an offset, or a table that runs
    // past the end, counts as damage.
    if (table->offset == 0 && table->size == 0)
        return SIGNATURE_NONE;
    uint64_t start = table->offset, end = start + table->size;
    if (table->size == 0 || end > image->size)
        return SIGNATURE_DAMAGED;
    // A signature made after the package was built follows it; one over the
    // manifest or a packaged file means the file was put together wrongly.
    if (start < manifestEnd)
        return SIGNATURE_DAMAGED;
    // Each record's stored range is formed in 64 bits, so no range wraps.
    for (const PackageRecord& r : records)
        if (Overlaps(start, end, r.dataOffset, static_cast<uint64_t>(r.dataOffset) + r.storedSize))
            return SIGNATURE_DAMAGED;
    return SIGNATURE_PRESENT;
}

bool IsSignedProgram(const std::vector<uint8_t>& image)
{
    // Unlike ReadSignatureTable, this checks the MZ mark, the PE signature and the optional header
    // magic, and picks the directory offset by magic.
    if (image.size() < DOS_LFANEW_OFFSET + 4 || image[0] != 'M' || image[1] != 'Z')
        return false;
    uint64_t pe = LoadLe32(image.data() + DOS_LFANEW_OFFSET);
    uint64_t optional = pe + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE;
    if (optional + 2 > image.size() || LoadLe32(image.data() + pe) != 0x00004550)  // "PE\0\0"
        return false;
    uint32_t magic = LoadLe16(image.data() + optional);
    if (magic != PE32_MAGIC && magic != PE32_PLUS_MAGIC)
        return false;
    // For PE32+ the security entry sits 144 bytes into the optional header, against 128 for PE32.
    uint64_t entry = optional + (magic == PE32_MAGIC ? DATA_DIRECTORIES_OFFSET : DATA_DIRECTORIES_OFFSET_PLUS) +
                     8 * SECURITY_DIRECTORY;
    if (entry + 8 > image.size())
        return false;
    uint64_t offset = LoadLe32(image.data() + entry), size = LoadLe32(image.data() + entry + 4);
    // A table must be at least 8 bytes and lie wholly inside the image; e.g. offset 1000 with size
    // 200 needs an image of at least 1200 bytes.
    return offset != 0 && size >= 8 && offset + size <= image.size();
}
