#include "media/picture_orientation.h"

#include "format/exif_orientation.h"
#include "format/naming.h"
#include "package/package_records.h"

int PictureRecordOrientation(const PackageView& view, uint32_t index)
{
    if (index < RECORD_FIRST_MEDIA || index >= view.records.size() ||
        view.records[index].kindMarker != PICTURE_KIND_MARKER)
        return 0;
    const PackageRecord& r = view.records[index];
    if (r.unpackedSize == 0) {
        // Stored raw: the walk seeks past each segment in the installer.
        ByteSource whole = view.source;
        RangeSource range;
        ByteSource picture = MakeRangeSource(&range, &whole, r.dataOffset, r.storedSize);
        return JpegSourceOrientation(&picture);
    }
    // Compressed: the bytes can only be had in order, so the walk takes
    // them as they are decoded and stops the decoding once it has finished.
    JpegWalkSink walk;
    ByteSink sink = MakeJpegWalkSink(&walk);
    DecodeReport report;
    RestoreRecord(view, index, &sink, &report);
    return walk.walk.orientation;
}
