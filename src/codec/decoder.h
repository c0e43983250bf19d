// Restores one compressed packaged file: LZSS over a 4096-byte ring with
// copies of 3..30 bytes, literals and lengths under an adaptive Huffman code,
// positions under a fixed prefix code for their upper 6 bits.
#pragma once
#include <cstdint>

#include "codec/byte_streams.h"
#include "codec/code_tree.h"
#include "common/pump.h"
#include "format/byte_source.h"

// Everything one decode works in: the code tree, the ring and both
// buffered streams. The caller owns it (about 40 KiB; the installer keeps
// one static instance, a library caller one per decode it runs at once),
// and nothing is allocated while decoding.
struct DecodeContext {
    CodeTree tree;
    uint8_t ring[RING_SIZE];
    InputReader reader;
    OutputWriter writer;
};

enum DecodeOutcome {
    DECODE_COMPLETE = 0,   // unpackedSize bytes were produced
    DECODE_ABORTED,        // stopped at a pump point on request
    DECODE_WRITE_FAILED,   // the destination refused a chunk
    DECODE_OPEN_FAILED,    // a file could not be opened; nothing decoded
    DECODE_DAMAGED,        // the stream did not restore exactly its size from exactly its bytes
};

struct DecodeReport {
    DecodeOutcome outcome;
    uint32_t produced;      // bytes handed to the writer
    uint32_t bytesNeeded;   // stored bytes the items actually used
    uint32_t bytesFetched;  // stored bytes taken from the input
};

// Decodes from the input's current position into output. Resets neither
// stream: the caller resets both before each record (ReadPtr / WritePtr).
DecodeReport DecodeStream(DecodeContext* context, ByteSource* input, ByteSink* output, uint32_t unpackedSize,
                          uint32_t storedSize, PumpHook* pump);

// True when a finished decode produced exactly unpackedSize bytes from
// exactly storedSize bytes: anything else means the stream is damaged.
bool DecodedExactly(const DecodeReport& report, uint32_t unpackedSize, uint32_t storedSize);

// Resets both streams, positions the input at dataOffset and decodes.
DecodeReport DecodeRecord(DecodeContext* context, ByteSource* input, uint32_t dataOffset, ByteSink* output,
                          uint32_t unpackedSize, uint32_t storedSize, PumpHook* pump);
