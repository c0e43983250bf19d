#include "codec/verify_records.h"

#include "codec/decoder.h"
#include "format/manifest.h"

PackageStatus VerifyCompressedRecords(DecodeContext* context, ByteSource* source, uint32_t manifestOffset,
                                      uint32_t* badRecord)
{
    *badRecord = 0;
    ManifestHeader header;
    if (!SeekTo(source, manifestOffset) || ReadManifestHeader(source, &header) != PACKAGE_OK)
        return PACKAGE_TRUNCATED;
    const uint64_t table = source->tell(source->context);
    for (uint32_t index = 0;; ++index) {
        PackageRecord record;
        bool atEnd = false;
        *badRecord = index;
        if (!SeekTo(source, table + static_cast<uint64_t>(index) * RECORD_SIZE) ||
            ReadRecord(source, &record, &atEnd) != PACKAGE_OK)
            return PACKAGE_TRUNCATED;
        if (atEnd)
            break;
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
