#include "picture_orientation.h"

#include <vector>

#include "codec/decoder.h"
#include "format/exif_orientation.h"
#include "format/naming.h"

namespace {

// The Exif segment comes before the frame, and a segment holds at most
// 64 KiB: this much of the file's start always holds it.
const size_t ORIENTATION_PREFIX = 0x10000 + 4 + 64;

struct Prefix {
    std::vector<uint8_t> bytes;
};

// Takes bytes up to the prefix's size, then refuses, which stops the decoder.
size_t TakePrefix(void* context, const void* data, size_t n)
{
    Prefix* prefix = static_cast<Prefix*>(context);
    size_t room = ORIENTATION_PREFIX - prefix->bytes.size();
    size_t take = n < room ? n : room;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    prefix->bytes.insert(prefix->bytes.end(), p, p + take);
    return take;
}

}  // namespace

int PictureRecordOrientation(const PackageView& view, uint32_t index)
{
    if (index < RECORD_FIRST_MEDIA || index >= view.records.size() ||
        view.records[index].kindMarker != PICTURE_KIND_MARKER)
        return 0;
    const PackageRecord& r = view.records[index];
    if (r.dataOffset > view.bytes.size() || r.storedSize > view.bytes.size() - r.dataOffset)
        return ORIENTATION_UPRIGHT;
    const uint8_t* stored = view.bytes.data() + r.dataOffset;
    if (r.unpackedSize == 0)
        return JpegOrientation(stored, r.storedSize < ORIENTATION_PREFIX ? r.storedSize : ORIENTATION_PREFIX);
    Prefix prefix;
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, view.bytes.data(), view.bytes.size());
    ByteSink sink = {TakePrefix, &prefix};
    DecodeRecord(&source, r.dataOffset, &sink, r.unpackedSize, r.storedSize, nullptr);
    return JpegOrientation(prefix.bytes.data(), prefix.bytes.size());
}
