// The compressor for packaged files: produces streams that the installer's
// decoder restores exactly (4096-byte ring pre-filled with blanks, copies of
// 3..30 bytes, adaptive Huffman code for literals and lengths).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum EncodeLevel {
    ENCODE_FAST,    // greedy parse over short hash chains
    ENCODE_NORMAL,  // lazy or greedy parse, whichever codes smaller; never larger than greedy
    ENCODE_BEST,    // priced parse over every candidate length; never worse than normal
};

// Told how far the encoding of one file has come, in units of which there
// are total (every pass over the data counts).
struct EncodeProgress {
    void (*advance)(void* context, uint64_t done, uint64_t total);
    void* context;
};

std::vector<uint8_t> EncodePackedFile(const uint8_t* data, size_t size, EncodeLevel level,
                                      const EncodeProgress* progress = nullptr);

// One step of a parse: a literal (length 1) or a copy of 3..30 bytes from
// distance 1..4096 back (the blanks before the data count as text).
struct ParseStep {
    uint16_t length;
    uint16_t distance;
};

// Codes a parse chosen elsewhere (the benchmark's baselines use this).
std::vector<uint8_t> EncodeParse(const uint8_t* data, size_t size, const std::vector<ParseStep>& steps);

// A stream of literals only: one item per byte, which pins the decoder's
// item boundaries (used to test where it pumps).
std::vector<uint8_t> EncodeLiterals(const uint8_t* data, size_t size);
