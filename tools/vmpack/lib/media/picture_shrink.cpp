#include "media/picture_shrink.h"

#include <algorithm>

#include "format/picture_limits.h"

bool ExceedsBox(uint32_t width, uint32_t height, FitBox box)
{
    return box.width != 0 && box.height != 0 && (width > box.width || height > box.height);
}

void SizeInsideBox(uint32_t width, uint32_t height, FitBox box, uint32_t* outWidth, uint32_t* outHeight)
{
    *outWidth = width;
    *outHeight = height;
    if (!ExceedsBox(width, height, box) || width == 0 || height == 0)
        return;
    const uint64_t w = width, h = height;
    if (w * box.height >= h * box.width) {
        // The width meets the box first.
        *outWidth = box.width;
        *outHeight = static_cast<uint32_t>((h * box.width + w / 2) / w);
    } else {
        *outHeight = box.height;
        *outWidth = static_cast<uint32_t>((w * box.height + h / 2) / h);
    }
    if (*outWidth == 0)
        *outWidth = 1;
    if (*outHeight == 0)
        *outHeight = 1;
}

namespace {

bool ParseSide(const std::string& text, uint32_t* side)
{
    if (text.empty() || text.size() > 5)
        return false;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > MAX_PICTURE_SIDE)
        return false;
    *side = value;
    return true;
}

// Along one side, in units that make both whole, a stored pixel is `to`
// units long and a new pixel `from`; a stored pixel's weight in a new one
// is the length they share.
struct Span {
    uint32_t first;   // the first stored pixel under a new one
    uint32_t count;   // how many stored pixels lie under it
};

// For each new pixel along a side of `from` stored pixels shrunk to `to`:
// the stored pixels under it and their weights (summing to `from`).
void SpansOfSide(uint32_t from, uint32_t to, std::vector<Span>* spans, std::vector<uint32_t>* weights)
{
    spans->resize(to);
    weights->clear();
    for (uint32_t o = 0; o < to; ++o) {
        const uint64_t start = uint64_t(o) * from, end = uint64_t(o + 1) * from;  // in units of 1/to stored pixel
        const uint32_t first = static_cast<uint32_t>(start / to);
        const uint32_t last = static_cast<uint32_t>((end - 1) / to);
        (*spans)[o] = {first, last - first + 1};
        for (uint32_t i = first; i <= last; ++i) {
            const uint64_t a = uint64_t(i) * to > start ? uint64_t(i) * to : start;
            const uint64_t b = uint64_t(i + 1) * to < end ? uint64_t(i + 1) * to : end;
            weights->push_back(static_cast<uint32_t>(b - a));
        }
    }
}

}  // namespace

bool ParseFitBox(const std::string& text, FitBox* box)
{
    const size_t x = text.find_first_of("xX");
    FitBox parsed;
    if (x == std::string::npos || !ParseSide(text.substr(0, x), &parsed.width) ||
        !ParseSide(text.substr(x + 1), &parsed.height))
        return false;
    *box = parsed;
    return true;
}

std::vector<uint32_t> ShrinkByAreaAverage(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height,
                                          uint32_t outWidth, uint32_t outHeight)
{
    std::vector<Span> columns, rows;
    std::vector<uint32_t> columnWeights, rowWeights;
    SpansOfSide(width, outWidth, &columns, &columnWeights);
    SpansOfSide(height, outHeight, &rows, &rowWeights);
    std::vector<uint32_t> out(size_t(outWidth) * outHeight);
    // A stored row shrunk across: each channel's weighted sum (at most
    // 255 * width, under 2^23).
    std::vector<uint32_t> across(size_t(outWidth) * 4);
    // The rows of one new row summed down: at most 255 * width * height,
    // under 2^38.
    std::vector<uint64_t> down(size_t(outWidth) * 4);
    const uint64_t divisor = uint64_t(width) * height;
    size_t rowWeight = 0;
    for (uint32_t o = 0; o < outHeight; ++o) {
        std::fill(down.begin(), down.end(), 0);
        for (uint32_t r = 0; r < rows[o].count; ++r) {
            const uint32_t y = rows[o].first + r;
            const uint32_t wy = rowWeights[rowWeight++];
            const uint32_t* line = pixels.data() + size_t(y) * width;
            size_t columnWeight = 0;
            for (uint32_t ox = 0; ox < outWidth; ++ox) {
                uint32_t sums[4] = {0, 0, 0, 0};
                for (uint32_t c = 0; c < columns[ox].count; ++c) {
                    const uint32_t p = line[columns[ox].first + c];
                    const uint32_t wx = columnWeights[columnWeight++];
                    for (int k = 0; k < 4; ++k)
                        sums[k] += ((p >> (8 * k)) & 0xFF) * wx;
                }
                for (int k = 0; k < 4; ++k)
                    across[size_t(ox) * 4 + k] = sums[k];
            }
            for (size_t i = 0; i < down.size(); ++i)
                down[i] += uint64_t(across[i]) * wy;
        }
        uint32_t* target = out.data() + size_t(o) * outWidth;
        for (uint32_t ox = 0; ox < outWidth; ++ox) {
            uint32_t p = 0;
            for (int k = 0; k < 4; ++k)
                p |= static_cast<uint32_t>((down[size_t(ox) * 4 + k] + divisor / 2) / divisor) << (8 * k);
            target[ox] = p;
        }
    }
    return out;
}
