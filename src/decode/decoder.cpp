/*
 * Decodes one stored record: a bit reader feeds a walk down the adaptive code tree, literals go to
 * the sink and into a 4096-byte ring, and copy symbols, each followed by a prefix-coded position,
 * replay earlier ring bytes. DecodeStream reports how far it got and how many stored bytes its
 * bits span, and DecodedExactly accepts only a complete run whose span equals the stored size.
 */
#include "decode/decoder.h"

#include <cstring>

#include "common/constants.h"
#include "decode/byte_streams.h"
#include "decode/code_tree.h"

// One process-wide instance of everything: no allocation while decoding.
static CodeTree g_tree;
static uint8_t g_ring[RING_SIZE];

// The bit reader holds up to 64 bits, most significant first. It fetches a
// byte whenever 56 or fewer bits are held; once the record's stored bytes
// are all taken it feeds zeros, so the input is never read past them.
struct BitReader {
    uint64_t bits;
    int count;
    uint32_t remaining;
    uint32_t fetched;   // bytes taken from the input
    uint64_t pushed;    // bytes put into the buffer, zeros included
    ByteSource* input;
};

static inline void Refill(BitReader* b)
{
    // Tops up to 57..64 held bits: with count 0 the byte lands in bits 63..56, with count 56 in
    // bits 7..0, leaving 64.
    while (b->count <= 56) {
        uint64_t byte = 0;
        if (b->remaining != 0) {
            byte = ReadPtr(b->input, b->remaining);
            --b->remaining;
            ++b->fetched;
        }
        b->bits |= byte << (56 - b->count);
        ++b->pushed;
        b->count += 8;
    }
}

static inline int TakeBit(BitReader* b)
{
    int bit = static_cast<int>(b->bits >> 63);
    b->bits <<= 1;
    --b->count;
    return bit;
}

static inline int DecodeSymbol(BitReader* b)
{
    Refill(b);
    int c = g_tree.child[ROOT];
    // Children sit in pairs, so child[c] and child[c + 1] are the 0 and 1 branches, and a value of
    // NODE_COUNT or more is a leaf. A long code can use up all held bits, so the walk refills
    // inside.
    while (c < NODE_COUNT) {
        if (b->count == 0)
            Refill(b);
        c = g_tree.child[c + TakeBit(b)];
    }
    int symbol = c - NODE_COUNT;
    // Updating after each symbol keeps this tree in step with the encoder's.
    UpdateModel(&g_tree, symbol);
    return symbol;
}

static inline int DecodeMatchPosition(BitReader* b)
{
    Refill(b);
    unsigned i = static_cast<unsigned>(b->bits >> 56);
    b->bits <<= 8;
    b->count -= 8;
    unsigned upper = kPositionTables.upper[i];
    int extra = kPositionTables.length[i] - 2;
    // The first 8 bits held a code of length L and 8 - L low bits, and extra = L - 2 more bits
    // complete the 6 low bits. For L = 4, 4 low bits come from the byte and 2 from here, so 10
    // bits are taken in all.
    i = (i << extra) | static_cast<unsigned>(b->bits >> (64 - extra));
    b->bits <<= extra;
    b->count -= extra;
    return static_cast<int>((upper << 6) | (i & 63));
}

DecodeReport DecodeStream(ByteSource* input, ByteSink* output, uint32_t unpackedSize,
                          uint32_t storedSize, PumpHook* pump)
{
    DecodeReport report = {DECODE_COMPLETE, 0, 0, 0};
    BitReader b = {0, 0, storedSize, 0, 0, input};
    int64_t threshold = 0;
    if (unpackedSize == 0 || unpackedSize > MAX_UNPACKED_SIZE)
        return report;
    InitCodeTree(&g_tree);
    std::memset(g_ring, ' ', RING_START);
    unsigned r = RING_START;
    int64_t count = 0;
    while (count < unpackedSize) {
        int s = DecodeSymbol(&b);
        if (s < 256) {
            WritePtr(output, static_cast<uint8_t>(s), unpackedSize);
            g_ring[r] = static_cast<uint8_t>(s);
            r = (r + 1) & (RING_SIZE - 1);
            ++count;
        } else {
            unsigned src = (r - DecodeMatchPosition(&b) - 1) & (RING_SIZE - 1);
            // Symbol 256 copies MIN_MATCH = 3 bytes, and symbol 283 copies 30.
            int n = s - 253;
            // The copy goes byte by byte, so a copy that overlaps what it writes repeats bytes:
            // distance 0 with n 5 writes the last byte five times.
            for (int k = 0; k < n; ++k) {
                uint8_t byte = g_ring[src];
                WritePtr(output, byte, unpackedSize);
                g_ring[r] = byte;
                r = (r + 1) & (RING_SIZE - 1);
                src = (src + 1) & (RING_SIZE - 1);
            }
            count += n;
        }
        if (WriterFailed()) {
            report.outcome = DECODE_WRITE_FAILED;
            break;
        }
        // threshold starts at 0, so the pump runs after the first symbol, then once every
        // PUMP_INTERVAL output bytes.
        if (count > threshold) {
            if (PumpAndCheckStop(pump)) {
                report.outcome = DECODE_ABORTED;
                break;
            }
            threshold += PUMP_INTERVAL;
        }
    }
    report.produced = static_cast<uint32_t>(count);
    report.bytesFetched = b.fetched;
    // Bits taken are the bits pushed minus those still held, and zeros fed past storedSize count
    // too, so a stream that needed them reports more than storedSize. For example, 10 bytes pushed
    // with 61 bits held gives 19 bits, which is 3 bytes.
    uint64_t bitsUsed = b.pushed * 8 - static_cast<uint64_t>(b.count);
    report.bytesNeeded = static_cast<uint32_t>((bitsUsed + 7) / 8);
    return report;
}

bool DecodedExactly(const DecodeReport& report, uint32_t unpackedSize, uint32_t storedSize)
{
    return report.outcome == DECODE_COMPLETE && report.produced == unpackedSize && report.bytesNeeded == storedSize;
}

DecodeReport DecodeRecord(ByteSource* input, uint32_t dataOffset, ByteSink* output,
                          uint32_t unpackedSize, uint32_t storedSize, PumpHook* pump)
{
    ReadPtr(nullptr, 0);
    WritePtr(nullptr, 0, 0);
    if (!SeekTo(input, dataOffset)) {
        DecodeReport report = {DECODE_OPEN_FAILED, 0, 0, 0};
        return report;
    }
    return DecodeStream(input, output, unpackedSize, storedSize, pump);
}
