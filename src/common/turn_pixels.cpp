/*
 * Moves each pixel of a row-major bitmap to its place after the turn and the mirror, writing into
 * a new buffer of the same pixel count.
 */
#include "common/turn_pixels.h"

#include <cstddef>
#include <utility>

std::vector<uint32_t> TurnPixels(const std::vector<uint32_t>& pixels, int* width, int* height, UprightSteps steps)
{
    int w = *width, h = *height;
    bool swap = steps.quarterTurns % 2 == 1;
    // An odd number of quarter turns swaps the sides.
    int outWidth = swap ? h : w, outHeight = swap ? w : h;
    std::vector<uint32_t> out(pixels.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where the stored pixel (x, y) lands once turned clockwise.
            int tx, ty;
            switch (steps.quarterTurns & 3) {
            // In a 4x2 picture turned once, the top-left pixel (0,0) lands at (1,0), the top-right
            // of the 2x4 result.
            case 1: tx = h - 1 - y; ty = x; break;
            case 2: tx = w - 1 - x; ty = h - 1 - y; break;
            case 3: tx = y; ty = w - 1 - x; break;
            default: tx = x; ty = y; break;
            }
            // The mirror applies after the turn, so it uses the output width.
            if (steps.mirror)
                tx = outWidth - 1 - tx;
            // The source row stride is w, while the destination row stride is outWidth.
            out[static_cast<size_t>(ty) * outWidth + tx] = pixels[static_cast<size_t>(y) * w + x];
        }
    }
    *width = outWidth;
    *height = outHeight;
    return out;
}
