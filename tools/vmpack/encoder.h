// The compressor for packaged files: produces streams that the installer's
// decoder restores exactly (4096-byte ring pre-filled with blanks, copies of
// 3..30 bytes, adaptive Huffman code for literals and lengths).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

enum EncodeLevel {
    ENCODE_FAST,    // greedy parse over short hash chains
    ENCODE_NORMAL,  // lazy parse: defer a match when the next one is longer
    ENCODE_BEST,    // priced parse over every candidate length; never worse than normal
};

std::vector<uint8_t> EncodePackedFile(const uint8_t* data, size_t size, EncodeLevel level);

// A stream of literals only: one item per byte, which pins the decoder's
// item boundaries (used to test where it pumps).
std::vector<uint8_t> EncodeLiterals(const uint8_t* data, size_t size);
