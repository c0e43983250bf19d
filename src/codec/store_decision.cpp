#include "codec/store_decision.h"

#include <vector>

#include "codec/encoder.h"

bool CompressionPays(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    const size_t sampleSize = static_cast<size_t>(STORE_TRIAL_PIECES) * STORE_TRIAL_PIECE_SIZE;
    std::vector<uint8_t> sample;
    if (size <= sampleSize) {
        sample.assign(data, data + size);
    } else {
        // A piece from the middle of each sixteenth of the file: the body
        // decides, not a header or a tail of metadata that happens to
        // compress (a photo's first kilobytes).
        size_t part = size / STORE_TRIAL_PIECES;
        for (uint32_t i = 0; i < STORE_TRIAL_PIECES; ++i) {
            size_t at = part * i + (part - STORE_TRIAL_PIECE_SIZE) / 2;
            sample.insert(sample.end(), data + at, data + at + STORE_TRIAL_PIECE_SIZE);
        }
    }
    std::vector<uint8_t> packed = EncodePackedFile(sample.data(), sample.size(), ENCODE_FAST);
    return !packed.empty() &&
           static_cast<uint64_t>(packed.size()) * 100 <= static_cast<uint64_t>(sample.size()) * (100 - STORE_MIN_SAVING_PERCENT);
}
