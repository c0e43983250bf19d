/*
 * Decides whether compression pays by fast-encoding a sample, either the whole file or sixteen
 * 4096-byte pieces from the middles of its sixteenths, and requiring at least 3 percent saved.
 */
#include "codec/store_decision.h"

#include <vector>

#include "codec/encoder.h"

uint64_t StoreTrialPieceOffset(uint64_t size, uint32_t piece)
{
    uint64_t part = size / STORE_TRIAL_PIECES;
    // Centres each piece in its sixteenth. For 1,048,576 bytes, part is 65,536, so piece 2 starts
    // at 131,072 + 30,720 = 161,792. Here size exceeds 65,536, so part is at least 4096 and the
    // subtraction does not wrap.
    return part * piece + (part - STORE_TRIAL_PIECE_SIZE) / 2;
}

bool CompressionPays(const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    const size_t sampleSize = static_cast<size_t>(STORE_TRIAL_PIECES) * STORE_TRIAL_PIECE_SIZE;
    std::vector<uint8_t> sample;
    if (size <= sampleSize) {
        sample.assign(data, data + size);
    } else {
        for (uint32_t i = 0; i < STORE_TRIAL_PIECES; ++i) {
            size_t at = static_cast<size_t>(StoreTrialPieceOffset(size, i));
            sample.insert(sample.end(), data + at, data + at + STORE_TRIAL_PIECE_SIZE);
        }
    }
    std::vector<uint8_t> packed = EncodePackedFile(sample.data(), sample.size(), ENCODE_FAST);
    // For a full 65,536-byte sample, the packed size may be at most 63,569 bytes.
    return !packed.empty() &&
           static_cast<uint64_t>(packed.size()) * 100 <= static_cast<uint64_t>(sample.size()) * (100 - STORE_MIN_SAVING_PERCENT);
}
