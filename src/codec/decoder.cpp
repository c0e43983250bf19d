#include "codec/decoder.h"

#include <cstring>

#include "format/constants.h"

// The bit reader holds up to 64 bits, most significant first, and is
// refilled once per item. Under a root weight of at most 32,768 the code
// tree is at most 21 levels deep (a deeper Huffman tree needs a total weight
// of at least 46,368, the 24th Fibonacci number), and a position code takes
// at most 14 bits, so the 57 bits a refill leaves cover any item (past
// them the walk would only read zeros, never outside the buffer). Stored
// bytes are taken eight at a time straight from the reader's buffer, and
// one at a time through ReadPtr where that buffer runs out.
struct BitReader {
    uint64_t bits;         // held bits at the top, zeros below them
    int count;             // stored bits held; below 0 once an item used bits past the stored bytes
    const uint8_t* next;   // the reader's bytes not yet taken
    const uint8_t* end;
    const uint8_t* start;  // the first of them not yet handed out by the reader
    uint32_t remaining;    // stored bytes not yet taken
    ByteSource* input;
    InputReader* reader;
};

static inline uint64_t LoadBigEndian64(const uint8_t* p)
{
    return static_cast<uint64_t>(p[0]) << 56 | static_cast<uint64_t>(p[1]) << 48 |
           static_cast<uint64_t>(p[2]) << 40 | static_cast<uint64_t>(p[3]) << 32 |
           static_cast<uint64_t>(p[4]) << 24 | static_cast<uint64_t>(p[5]) << 16 |
           static_cast<uint64_t>(p[6]) << 8 | static_cast<uint64_t>(p[7]);
}

static void SyncReader(BitReader* b)
{
    TakeRead(b->reader, static_cast<uint32_t>(b->next - b->start));
    b->start = b->next;
}

static void RefillByBytes(BitReader* b)
{
    SyncReader(b);
    while (b->count <= 56 && b->remaining != 0) {
        b->bits |= static_cast<uint64_t>(ReadPtr(b->reader, b->input, b->remaining)) << (56 - b->count);
        --b->remaining;
        b->count += 8;
    }
    ReadWindow window = PeekRead(b->reader);
    b->start = b->next = window.next;
    b->end = window.next + window.count;
}

// Bits already held below count are the same stream bits again, so
// OR-ing a whole word in over them changes nothing.
static inline void Refill(BitReader* b)
{
    if (b->count > 56)
        return;
    if (b->end - b->next < 8) {
        RefillByBytes(b);
        return;
    }
    b->bits |= LoadBigEndian64(b->next) >> b->count;
    int taken = (64 - b->count) >> 3;
    b->next += taken;
    b->remaining -= static_cast<uint32_t>(taken);
    b->count += taken * 8;
}

static inline int DecodeSymbol(CodeTree* tree, BitReader* b)
{
    uint64_t bits = b->bits;
    int c = tree->child[ROOT];
    int length = 0;
    while (c < NODE_COUNT) {
        c = tree->child[c + static_cast<int>(bits >> 63)];
        bits <<= 1;
        ++length;
    }
    b->bits = bits;
    b->count -= length;
    int symbol = c - NODE_COUNT;
    UpdateModel(tree, symbol);
    return symbol;
}

// The prefix code of the upper 6 bits, looked up from the next 8 bits, and
// the lower 6 bits right after it.
static inline unsigned DecodeMatchPosition(BitReader* b)
{
    unsigned next8 = static_cast<unsigned>(b->bits >> 56);
    unsigned length = kPositionTables.length[next8] + 6u;
    unsigned lower = static_cast<unsigned>(b->bits >> (64 - length)) & 63u;
    b->bits <<= length;
    b->count -= static_cast<int>(length);
    return (static_cast<unsigned>(kPositionTables.upper[next8]) << 6) | lower;
}

// Copies n bytes, size <= n <= 2 * size, from src to both destinations:
// the first and the last `size` bytes are loaded before anything is
// stored, so src may overlap either destination as a memmove's may.
template <size_t size>
static inline void CopyEnds(uint8_t* to1, uint8_t* to2, const uint8_t* src, unsigned n)
{
    uint8_t head[size], tail[size];
    std::memcpy(head, src, size);
    std::memcpy(tail, src + n - size, size);
    std::memcpy(to1, head, size);
    std::memcpy(to1 + n - size, tail, size);
    std::memcpy(to2, head, size);
    std::memcpy(to2 + n - size, tail, size);
}

// Up to 32 bytes in a few whole loads and stores: a library call per copy
// cost more than the copy (text decoded 1.8 times as fast without them).
static inline void CopyToBoth(uint8_t* to1, uint8_t* to2, const uint8_t* src, unsigned n)
{
    if (n >= 16)
        CopyEnds<16>(to1, to2, src, n);
    else if (n >= 8)
        CopyEnds<8>(to1, to2, src, n);
    else if (n >= 4)
        CopyEnds<4>(to1, to2, src, n);
    else
        CopyEnds<2>(to1, to2, src, n);
}

// A copy of n bytes from distance back in the ring, to out and to the ring
// at r: whole when the copy does not run into the bytes it writes and
// neither end wraps the ring (from nearly 4096 bytes back the source may
// still lie just ahead of the destination, which the copy allows);
// otherwise byte by byte in increasing order, as the format defines it.
static inline void CopyFromRing(uint8_t* ring, uint8_t* out, unsigned r, unsigned distance, unsigned n)
{
    unsigned src = (r - distance) & (RING_SIZE - 1);
    if (distance >= n && src + n <= RING_SIZE && r + n <= RING_SIZE) {
        CopyToBoth(out, ring + r, ring + src, n);
        return;
    }
    // From one byte back, the copy repeats that byte.
    if (distance == 1 && r + n <= RING_SIZE) {
        uint8_t run[MAX_MATCH];
        std::memset(run, ring[src], sizeof run);
        CopyToBoth(out, ring + r, run, n);
        return;
    }
    for (unsigned k = 0; k < n; ++k) {
        uint8_t byte = ring[src];
        out[k] = byte;
        ring[r] = byte;
        r = (r + 1) & (RING_SIZE - 1);
        src = (src + 1) & (RING_SIZE - 1);
    }
}

// Decoded bytes go straight into the writer's buffer while a whole item
// fits before the chunk being collected is complete; an item that does not
// fit goes through WritePtr byte by byte.
struct OutputWindow {
    uint8_t* next;
    uint8_t* start;  // first byte not yet handed over
    uint32_t room;
    uint32_t total;
    ByteSink* sink;
    OutputWriter* writer;
};

static void OpenOutput(OutputWindow* out)
{
    out->start = out->next = WriteSpace(out->writer, out->total, &out->room);
}

static void HandOver(OutputWindow* out)
{
    CommitWrite(out->writer, out->sink, static_cast<uint32_t>(out->next - out->start));
    OpenOutput(out);
}

DecodeReport DecodeStream(DecodeContext* context, ByteSource* input, ByteSink* output, uint32_t unpackedSize,
                          uint32_t storedSize, PumpHook* pump)
{
    DecodeReport report = {DECODE_COMPLETE, 0, 0, 0};
    BitReader b = {0, 0, nullptr, nullptr, nullptr, storedSize, input, &context->reader};
    int64_t threshold = 0;
    if (unpackedSize == 0 || unpackedSize > MAX_UNPACKED_SIZE)
        return report;
    CodeTree* tree = &context->tree;
    uint8_t* ring = context->ring;
    InitCodeTree(tree);
    std::memset(ring, ' ', RING_START);
    unsigned r = RING_START;
    int64_t produced = 0;
    OutputWindow out = {nullptr, nullptr, 0, unpackedSize, output, &context->writer};
    OpenOutput(&out);
    uint8_t spill[MAX_MATCH];
    while (produced < unpackedSize) {
        Refill(&b);
        int s = DecodeSymbol(tree, &b);
        unsigned n = 1, distance = 0;
        if (s >= LITERAL_COUNT) {
            distance = DecodeMatchPosition(&b) + 1;
            n = static_cast<unsigned>(s - LENGTH_SYMBOL_OFFSET);
        }
        // A sound stream decodes from exactly its stored bytes: an item
        // that needs a bit past them is damage, not data.
        if (b.count < 0) {
            report.outcome = DECODE_DAMAGED;
            break;
        }
        uint8_t* to = n <= out.room ? out.next : spill;
        if (s < LITERAL_COUNT) {
            to[0] = static_cast<uint8_t>(s);
            ring[r] = static_cast<uint8_t>(s);
        } else {
            CopyFromRing(ring, to, r, distance, n);
        }
        r = (r + n) & (RING_SIZE - 1);
        produced += n;
        if (to == out.next) {
            out.next += n;
            out.room -= n;
            if (out.room == 0)
                HandOver(&out);
        } else {
            HandOver(&out);
            for (unsigned k = 0; k < n; ++k)
                WritePtr(&context->writer, output, spill[k], unpackedSize);
            OpenOutput(&out);
        }
        if (out.next == out.start && WriterFailed(&context->writer)) {
            report.outcome = DECODE_WRITE_FAILED;
            break;
        }
        if (produced > threshold) {
            if (PumpAndCheckStop(pump)) {
                report.outcome = DECODE_ABORTED;
                break;
            }
            threshold += PUMP_INTERVAL;
        }
    }
    HandOver(&out);
    SyncReader(&b);
    report.produced = static_cast<uint32_t>(produced);
    report.bytesFetched = storedSize - b.remaining;
    int64_t bitsUsed = static_cast<int64_t>(report.bytesFetched) * 8 - b.count;
    report.bytesNeeded = static_cast<uint32_t>((bitsUsed + 7) / 8);
    return report;
}

bool DecodedExactly(const DecodeReport& report, uint32_t unpackedSize, uint32_t storedSize)
{
    return report.outcome == DECODE_COMPLETE && report.produced == unpackedSize && report.bytesNeeded == storedSize;
}

DecodeReport DecodeRecord(DecodeContext* context, ByteSource* input, uint32_t dataOffset, ByteSink* output,
                          uint32_t unpackedSize, uint32_t storedSize, PumpHook* pump)
{
    ReadPtr(&context->reader, nullptr, 0);
    WritePtr(&context->writer, nullptr, 0, 0);
    if (!SeekTo(input, dataOffset)) {
        DecodeReport report = {DECODE_OPEN_FAILED, 0, 0, 0};
        return report;
    }
    return DecodeStream(context, input, output, unpackedSize, storedSize, pump);
}
