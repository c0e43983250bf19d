// Any bytes as a photo to convert: the headers' read and the conversion
// (the photo libraries' decoders, colour conversion, shrinking, turning
// and the JPEG encoder) must end on any input and read nothing outside it;
// what the header read accepts has a size the saver shows, and a picture
// that converts is a JPEG of a size that fits the box.
#include <cstddef>
#include <cstdint>

#include "format/picture_limits.h"
#include "media/photo_conversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PhotoHeader header = ReadPhotoHeader(data, size);
    if (header.problem.empty() && !PictureSizeFits(header.width, header.height))
        __builtin_trap();
    // A small box, chosen by the last byte, so shrinking runs too.
    FitBox box;
    if (size > 0 && (data[size - 1] & 1)) {
        box.width = 1 + (data[size - 1] >> 4);
        box.height = 1 + (data[size - 1] & 0x0F);
    }
    ConvertedPhoto converted;
    std::string problem;
    if (ConvertPhoto(data, size, box, &converted, &problem)) {
        if (converted.jpeg.size() < 4 || converted.jpeg[0] != 0xFF || converted.jpeg[1] != 0xD8)
            __builtin_trap();
        if (box.width != 0 && (converted.width > box.width || converted.height > box.height))
            __builtin_trap();
    }
    return 0;
}
