// The date a photo was taken, as its camera recorded it: DateTimeOriginal
// (tag 0x9003) in the Exif directory that the first image directory of
// the "Exif" APP1 segment points to (tag 0x8769). The slideshow's caption
// shows it; a picture without it has no date to show.
#pragma once
#include <cstddef>
#include <cstdint>

struct DateTaken {
    bool known = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// From the payload of one APP1 segment (after its length field, starting
// with "Exif\0\0"), as JpegSourceExif hands it over. Anything malformed,
// out of the segment, or not a real date ("0000:00:00 00:00:00", as
// cameras write when their clock was never set) is not known.
DateTaken ExifSegmentDateTaken(const uint8_t* payload, size_t size);
