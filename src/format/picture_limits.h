// The largest picture the slideshow saver shows. It decodes each picture
// at the size it is shown, but the imaging component's decoders may still
// hold the whole picture while they do, inside a 32-bit process; vmpack
// refuses a larger picture at build time, so it never fails only on the
// user's screen.
#pragma once
#include <cstdint>

enum : uint32_t {
    MAX_PICTURE_SIDE = 32768,            // pixels, across or down
    MAX_PICTURE_PIXELS = 64u * 1024 * 1024,  // in all: 256 MiB at 4 bytes a pixel
};

inline bool PictureSizeFits(uint32_t width, uint32_t height)
{
    return width != 0 && height != 0 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
           static_cast<uint64_t>(width) * height <= MAX_PICTURE_PIXELS;
}
