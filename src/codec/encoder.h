// The compressor for packaged files: produces streams that the installer's
// decoder restores exactly (4096-byte ring pre-filled with blanks, copies of
// 3..30 bytes, adaptive Huffman code for literals and lengths).
//
// The encoder works in blocks: it holds the ring's worth of bytes already
// coded, one block of input, its hash chains (sized by the ring) and the
// code tree, and nothing that grows with the file. Block boundaries fall at
// fixed places in the data, so how the input is handed over (in one piece or
// in many) never changes the stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum EncodeLevel {
    ENCODE_FAST,    // greedy parse over short hash chains
    ENCODE_NORMAL,  // lazy parse that defers a copy only when the code tree prices it cheaper
    ENCODE_BEST,    // cheapest parse of every short stretch, priced by the code tree as it stands
};

// An encoding in progress. StartEncoding, then EncodeMore with the file's
// bytes in pieces of any size, then FinishEncoding; each call appends the
// stream bytes it completes to *out.
struct EncoderState;
struct PackedFileEncoder {
    PackedFileEncoder();
    ~PackedFileEncoder();
    std::unique_ptr<EncoderState> state;
};
void StartEncoding(PackedFileEncoder* encoder, EncodeLevel level);
void EncodeMore(PackedFileEncoder* encoder, const uint8_t* data, size_t size, std::vector<uint8_t>* out);
void FinishEncoding(PackedFileEncoder* encoder, std::vector<uint8_t>* out);

// Told how far the encoding of one file has come, in bytes of the file.
struct EncodeProgress {
    void (*advance)(void* context, uint64_t done, uint64_t total);
    void* context;
};

// The whole file at once (its stream is held whole too).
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
