/*
 * Checks a package's compressed records before anything is installed. It first reads the record
 * table once to reject records whose stored bytes overlap. It then revisits each record slot and
 * decodes that record into a null sink. A record passes only when decoding completes and uses and
 * yields exactly the recorded stored and unpacked sizes. The failing record's index is left in
 * *badRecord, which is reset to 0 on success.
 */
#include "codec/verify_records.h"

#include <vector>

#include "codec/decoder.h"
#include "format/manifest.h"

// Records that share stored bytes would have the same bytes decoded once
// for each of them (a small package could keep the installer busy for
// hours); no build writes them, so they are damage.
static PackageStatus CheckStoredBytesApart(ByteSource* source, uint64_t table, uint32_t* badRecord)
{
    std::vector<StoredExtent> extents;
    if (!SeekTo(source, table))
        return PACKAGE_TRUNCATED;
    for (uint32_t index = 0;; ++index) {
        PackageRecord record;
        bool atEnd = false;
        if (ReadRecord(source, &record, &atEnd) != PACKAGE_OK)
            return PACKAGE_TRUNCATED;
        if (atEnd)
            break;
        // The end is computed in 64 bits so that offset plus stored size cannot wrap. The index
        // travels with the extent so the overlap check can name a record.
        extents.push_back({record.dataOffset, uint64_t(record.dataOffset) + record.storedSize, index});
    }
    return FindOverlappingRecords(extents.data(), extents.size(), badRecord);
}

PackageStatus VerifyCompressedRecords(DecodeContext* context, ByteSource* source, uint32_t manifestOffset,
                                      uint32_t* badRecord)
{
    *badRecord = 0;
    ManifestHeader header;
    if (!SeekTo(source, manifestOffset) || ReadManifestHeader(source, &header) != PACKAGE_OK)
        return PACKAGE_TRUNCATED;
    // The table begins right after the header, so its start is read back from the source's
    // position.
    const uint64_t table = source->tell(source->context);
    PackageStatus apart = CheckStoredBytesApart(source, table, badRecord);
    if (apart != PACKAGE_OK)
        return apart;
    for (uint32_t index = 0;; ++index) {
        PackageRecord record;
        bool atEnd = false;
        *badRecord = index;
        // Each slot is sought by index, because decoding the previous record moved the source's
        // position.
        if (!SeekTo(source, table + static_cast<uint64_t>(index) * RECORD_SIZE) ||
            ReadRecord(source, &record, &atEnd) != PACKAGE_OK)
            return PACKAGE_TRUNCATED;
        if (atEnd)
            break;
        // An empty record has no stream to check.
        if (record.unpackedSize == 0)
            continue;
        ByteSink nowhere = MakeNullSink();
        DecodeReport report =
            DecodeRecord(context, source, record.dataOffset, &nowhere, record.unpackedSize, record.storedSize, nullptr);
        if (report.outcome != DECODE_COMPLETE || !DecodedExactly(report, record.unpackedSize, record.storedSize))
            return PACKAGE_BAD_STREAM;
    }
    *badRecord = 0;
    return PACKAGE_OK;
}
