// The fill behind a picture whose shape is not the screen's: the picture
// itself, cut to the screen's shape, made very small, blurred and darkened,
// then stretched smoothly over the whole screen. Small first, so the blur
// costs next to nothing whatever the screen's size, and the same numbers
// on every system (the studio's preview draws it the same way).
#pragma once
#include <cstdint>
#include <vector>

enum : int32_t {
    BACKDROP_LONG_SIDE = 32,  // cells along the area's long side
    BACKDROP_PASSES = 3,      // box blurs of 3 x 3 cells, one after another
    BACKDROP_LIGHT = 110,     // of 256: how much of its light the fill keeps
};

struct SmallPicture {
    std::vector<uint32_t> pixels;  // top-down, 32 bits a pixel (blue, green, red, unused)
    int32_t width = 0;
    int32_t height = 0;
};

// The fill for an area of areaWidth x areaHeight from a picture of
// width x height pixels (top-down, 32 bits, as the saver decodes it): the
// middle of the picture in the area's shape, averaged into a grid of
// BACKDROP_LONG_SIDE cells along the area's long side, blurred and
// darkened. Empty for an empty picture or area.
SmallPicture MakeBackdrop(const uint32_t* pixels, int32_t width, int32_t height, int32_t areaWidth,
                          int32_t areaHeight);

// Stretches the small picture smoothly (bilinear, cell centres on pixel
// centres) over width x height pixels of out, a row every stride pixels.
void StretchSmooth(const SmallPicture& small, uint32_t* out, int32_t width, int32_t height, int32_t stride);
