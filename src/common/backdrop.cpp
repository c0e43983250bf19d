/*
 * Builds the small, blurred, darkened fill and stretches it over the screen. MakeBackdrop crops
 * the picture's centre to the area's shape and averages it into a grid 32 cells long. It then
 * applies three row-then-column box blurs and scales each channel by 110/256. StretchSmooth
 * samples that grid bilinearly for each output pixel. Only the three low bytes carry colour; the
 * top byte comes out as 0.
 */
#include "common/backdrop.h"

#include <algorithm>

namespace {

uint32_t Channel(uint32_t pixel, int shift)
{
    return (pixel >> shift) & 0xFF;
}

// One box blur of 3 cells along rows (step 1) or columns (step width),
// the edges repeating their last cell.
void BoxPass(std::vector<uint32_t>* cells, int32_t width, int32_t height, bool rows)
{
    // Reads from a copy so that each cell averages its neighbours' values from before this pass.
    std::vector<uint32_t> in = *cells;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            int32_t x0 = rows ? std::max(0, x - 1) : x, x1 = rows ? std::min(width - 1, x + 1) : x;
            int32_t y0 = rows ? y : std::max(0, y - 1), y1 = rows ? y : std::min(height - 1, y + 1);
            // At an edge, the clamped index points back to the cell itself, which then counts
            // twice: a row of 10, 40 gives (10 + 10 + 40 + 1) / 3 = 20 for its first cell.
            const uint32_t a = in[size_t(y0) * width + x0], b = in[size_t(y) * width + x], c = in[size_t(y1) * width + x1];
            uint32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8)
                out |= ((Channel(a, shift) + Channel(b, shift) + Channel(c, shift) + 1) / 3) << shift;
            (*cells)[size_t(y) * width + x] = out;
        }
}

}  // namespace

SmallPicture MakeBackdrop(const uint32_t* pixels, int32_t width, int32_t height, int32_t areaWidth,
                          int32_t areaHeight)
{
    SmallPicture small;
    if (pixels == nullptr || width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return small;
    // The grid, in the area's shape.
    if (areaWidth >= areaHeight) {
        small.width = BACKDROP_LONG_SIDE;
        // Rounded to nearest: a 1920 x 1080 area gives (32 * 1080 + 960) / 1920 = 18 rows.
        small.height = std::max<int32_t>(1, int32_t((int64_t(BACKDROP_LONG_SIDE) * areaHeight + areaWidth / 2) / areaWidth));
    } else {
        small.height = BACKDROP_LONG_SIDE;
        small.width = std::max<int32_t>(1, int32_t((int64_t(BACKDROP_LONG_SIDE) * areaWidth + areaHeight / 2) / areaHeight));
    }
    // The middle of the picture in that shape.
    int64_t cropWidth = width, cropHeight = height;
    // Compares shapes by cross-multiplying. A 4000 x 3000 picture for a 1920 x 1080 area is
    // taller, so it keeps its full width and 4000 * 1080 / 1920 = 2250 rows.
    if (int64_t(width) * areaHeight > int64_t(height) * areaWidth)
        cropWidth = std::max<int64_t>(1, int64_t(height) * areaWidth / areaHeight);
    else
        cropHeight = std::max<int64_t>(1, int64_t(width) * areaHeight / areaWidth);
    int64_t left = (width - cropWidth) / 2, top = (height - cropHeight) / 2;
    small.pixels.resize(size_t(small.width) * small.height);
    for (int32_t gy = 0; gy < small.height; ++gy) {
        int64_t y0 = top + cropHeight * gy / small.height, y1 = top + cropHeight * (gy + 1) / small.height;
        // Cell bounds split the crop with no gaps. When the crop has fewer pixels than the grid
        // has cells, a cell would be empty, so it is widened to one pixel and n never reaches 0.
        y1 = std::max(y1, y0 + 1);
        for (int32_t gx = 0; gx < small.width; ++gx) {
            int64_t x0 = left + cropWidth * gx / small.width, x1 = left + cropWidth * (gx + 1) / small.width;
            x1 = std::max(x1, x0 + 1);
            uint64_t sum[3] = {0, 0, 0};
            for (int64_t y = y0; y < y1; ++y)
                for (int64_t x = x0; x < x1; ++x) {
                    uint32_t p = pixels[size_t(y) * width + size_t(x)];
                    sum[0] += Channel(p, 0);
                    sum[1] += Channel(p, 8);
                    sum[2] += Channel(p, 16);
                }
            uint64_t n = uint64_t(y1 - y0) * uint64_t(x1 - x0);
            small.pixels[size_t(gy) * small.width + gx] =
                uint32_t((sum[0] + n / 2) / n) | uint32_t((sum[1] + n / 2) / n) << 8 | uint32_t((sum[2] + n / 2) / n) << 16;
        }
    }
    // Three passes of 3-cell blurs each way spread every cell over a 7 x 7 neighbourhood.
    for (int pass = 0; pass < BACKDROP_PASSES; ++pass) {
        BoxPass(&small.pixels, small.width, small.height, true);
        BoxPass(&small.pixels, small.width, small.height, false);
    }
    for (uint32_t& p : small.pixels) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8)
            out |= ((Channel(p, shift) * BACKDROP_LIGHT + 128) >> 8) << shift;
        p = out;
    }
    return small;
}

void StretchSmooth(const SmallPicture& small, uint32_t* out, int32_t width, int32_t height, int32_t stride)
{
    if (small.pixels.empty() || out == nullptr || width <= 0 || height <= 0)
        return;
    // Positions in 1/65536 of a cell: the centre of pixel x falls at
    // (x + 0.5) * small.width / width - 0.5 cells.
    auto position = [](int32_t i, int32_t from, int32_t to) {
        // Maps pixel centres to cells in 16.16 fixed point, clamped between the first and last
        // cell centres. With 32 cells over 1920 pixels, pixel 0 gives 546 - 32768, which is
        // clamped to 0.
        int64_t p = ((2 * int64_t(i) + 1) * from * 65536) / (2 * int64_t(to)) - 32768;
        return std::max<int64_t>(0, std::min<int64_t>(p, int64_t(from - 1) * 65536));
    };
    std::vector<int32_t> xs(width), fx(width);
    for (int32_t x = 0; x < width; ++x) {
        int64_t p = position(x, small.width, width);
        xs[x] = int32_t(p >> 16);
        fx[x] = int32_t((p & 0xFFFF) >> 8);  // 0..255
    }
    for (int32_t y = 0; y < height; ++y) {
        int64_t p = position(y, small.height, height);
        int32_t y0 = int32_t(p >> 16), y1 = std::min(small.height - 1, y0 + 1);
        uint32_t fy = uint32_t((p & 0xFFFF) >> 8);
        const uint32_t* r0 = &small.pixels[size_t(y0) * small.width];
        const uint32_t* r1 = &small.pixels[size_t(y1) * small.width];
        uint32_t* row = out + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            int32_t x0 = xs[x], x1 = std::min(small.width - 1, x0 + 1);
            uint32_t f = uint32_t(fx[x]);
            uint32_t value = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t top = Channel(r0[x0], shift) * (256 - f) + Channel(r0[x1], shift) * f;
                uint32_t bottom = Channel(r1[x0], shift) * (256 - f) + Channel(r1[x1], shift) * f;
                // Both weights are in 256ths, so the sum is in 65536ths; adding 32768 rounds it.
                // Four equal cells give back their value unchanged.
                value |= ((top * (256 - fy) + bottom * fy + 32768) >> 16) << shift;
            }
            row[x] = value;
        }
    }
}
