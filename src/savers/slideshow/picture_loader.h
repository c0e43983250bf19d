// Reads a picture file (BMP, JPEG, PNG, GIF, TIFF: whatever the Windows Imaging
// Component decodes) into a 32-bit top-down bitmap, upright and no larger
// than it is shown.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/fit_rect.h"
#include "format/exif_date.h"

struct Picture {
    std::vector<uint32_t> pixels;  // empty when the file could not be read
    int width = 0;
    int height = 0;
    DateTaken taken;               // from a JPEG's Exif, when it records it
};

// Must be called once, before LoadPicture, on the thread that loads.
void StartPictureLoading();
void StopPictureLoading();

// The first frame of the file, turned and mirrored as its Exif orientation
// says, decoded at the largest size it is fitted to on the screens (never
// larger than its own; the saver asks for one monitor at a time), top-down, 32 bits a pixel (blue, green, red,
// unused), transparent parts drawn over black. No pixels when the file is missing, cannot be decoded, or is
// larger than MAX_PICTURE_SIDE / MAX_PICTURE_PIXELS.
Picture LoadPicture(const char* path, const Box* screens, size_t screenCount);

// Draws the picture scaled into the box of dc.
void DrawPicture(HDC dc, const Picture& picture, int left, int top, int width, int height);
