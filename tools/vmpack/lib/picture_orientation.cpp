#include "picture_orientation.h"

#include <vector>

#include "format/exif_orientation.h"
#include "format/naming.h"
#include "package_records.h"

namespace {

// The Exif segment comes before the frame, and a segment holds at most
// 64 KiB: this much of the file's start always holds it.
const size_t ORIENTATION_PREFIX = 0x10000 + 4 + 64;

// Takes bytes up to the prefix's size, then refuses, which stops the
// restoring early.
size_t TakePrefix(void* context, const void* data, size_t n)
{
    std::vector<uint8_t>* prefix = static_cast<std::vector<uint8_t>*>(context);
    size_t room = ORIENTATION_PREFIX - prefix->size();
    size_t take = n < room ? n : room;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    prefix->insert(prefix->end(), p, p + take);
    return take;
}

}  // namespace

int PictureRecordOrientation(const PackageView& view, uint32_t index)
{
    if (index < RECORD_FIRST_MEDIA || index >= view.records.size() ||
        view.records[index].kindMarker != PICTURE_KIND_MARKER)
        return 0;
    std::vector<uint8_t> prefix;
    ByteSink sink = {TakePrefix, &prefix};
    DecodeReport report;
    RestoreRecord(view, index, &sink, &report);
    return JpegOrientation(prefix.data(), prefix.size());
}
