// Whether a file is worth compressing, decided before the encoder spends
// its time on it. Photos (JPEG), compressed sounds and archives are already
// as small as this codec gets them: at the best level a folder of JPEGs
// takes minutes to save a fraction of a percent. A fast trial on a sample
// of the file tells them apart from pictures, sounds and programs that do
// shrink. The decision depends on the bytes alone, so every build of the
// toolkit stores the same records raw.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
    STORE_TRIAL_PIECES = 16,          // pieces of the file the trial encodes
    STORE_TRIAL_PIECE_SIZE = 4096,    // bytes in each
    STORE_MIN_SAVING_PERCENT = 3,     // the trial must save at least this much
};

// Where piece (0 to STORE_TRIAL_PIECES - 1) of the sample starts in a file
// larger than the sample: the middle of each sixteenth of the file, so the
// body decides, not a header or a tail of metadata that happens to
// compress (a photo's first kilobytes). A reader that takes the sample
// piece by piece decides as CompressionPays does on the whole file.
uint64_t StoreTrialPieceOffset(uint64_t size, uint32_t piece);

// True when a fast encode of the sample (the whole file when it is no
// larger than the sample) saves at least STORE_MIN_SAVING_PERCENT.
bool CompressionPays(const uint8_t* data, size_t size);
