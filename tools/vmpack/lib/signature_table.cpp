/*
 * Reads the security directory entry that a PE image's optional header points to, and sorts the
 * result into no signature, a damaged one, or one that is present. The signature counts as present
 * only if it lies within the image, begins at or after the manifest's end, and overlaps the stored
 * data of no package record.
 */
#include "signature_table.h"

#include "format/byte_source.h"
#include "format/pe_locator.h"

namespace {

enum : uint32_t {
    DATA_DIRECTORIES_OFFSET = 96,  // within the PE32 optional header
    SECURITY_DIRECTORY = 4,
};

// The ranges are half-open, so ranges that only touch do not overlap: [10,20) and [20,30) give 20
// < 20, which is false.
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
    // The header offset is added in 64 bits, so a huge stored value cannot wrap past the size
    // check below; the security entry then sits 96 + 8 * 4 = 128 bytes into the optional header.
    uint64_t optional = static_cast<uint64_t>(LoadLe32(word)) + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE;
    uint64_t entry = optional + DATA_DIRECTORIES_OFFSET + 8 * SECURITY_DIRECTORY;
    if (entry + 8 > image->size || !SeekTo(image, entry) || !ReadExact(image, word, 8))
        return SIGNATURE_NONE;
    table->offset = LoadLe32(word);
    table->size = LoadLe32(word + 4);
    // An all-zero entry means the image is unsigned, while an entry with only one of the two
    // fields zero is treated as damaged below.
    if (table->offset == 0 && table->size == 0)
        return SIGNATURE_NONE;
    uint64_t start = table->offset, end = start + table->size;
    if (table->size == 0 || end > image->size)
        return SIGNATURE_DAMAGED;
    // A signature made after the package was built follows it; one over the
    // manifest or a packaged file means the file was put together wrongly.
    if (start < manifestEnd)
        return SIGNATURE_DAMAGED;
    // Each record's end is widened before the add, so offset plus stored size cannot wrap.
    for (const PackageRecord& r : records)
        if (Overlaps(start, end, r.dataOffset, static_cast<uint64_t>(r.dataOffset) + r.storedSize))
            return SIGNATURE_DAMAGED;
    return SIGNATURE_PRESENT;
}
