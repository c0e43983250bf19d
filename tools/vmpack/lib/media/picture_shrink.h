// Shrinking a picture to the author's screen box: the size it shrinks to
// and the resampling, both in integers only, so every build of the toolkit
// (Linux, Windows, the browser) makes the same pixels from the same picture.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A box a picture must fit inside once upright; 0 x 0 is no box.
struct FitBox {
    uint32_t width = 0, height = 0;
};

// True when a picture of width x height is larger than the box either way.
bool ExceedsBox(uint32_t width, uint32_t height, FitBox box);

// The largest size of the same aspect ratio (rounded to the nearest pixel,
// at least 1) that fits inside the box; the picture's own size when it
// already fits.
void SizeInsideBox(uint32_t width, uint32_t height, FitBox box, uint32_t* outWidth, uint32_t* outHeight);

// Reads "3840x2160" (1..32768 each side); false for anything else.
bool ParseFitBox(const std::string& text, FitBox* box);

// The picture of width x height pixels (four 8-bit channels each, in any
// order) shrunk to outWidth x outHeight (each no larger than the picture's
// side) by an area average: each new pixel is the mean of the stored pixels
// under it, each weighted by how much of it lies under, with exact integer
// weights and rounding. It keeps only one row of sums, so it needs no
// memory beyond its output.
std::vector<uint32_t> ShrinkByAreaAverage(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                          uint32_t outWidth, uint32_t outHeight);
