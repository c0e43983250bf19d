// Buffered streams, the decoder and its pump, and round trips through the
// toolkit's encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec/byte_streams.h"
#include "codec/code_tree.h"
#include "codec/decoder.h"
#include "codec/weight_run.h"
#include "codec/encoder.h"

namespace {

// The decoder state the tests decode in, one at a time.
DecodeContext g_context;

// A source over memory that records the size of every read request.
struct LoggingSource {
    MemorySource memory;
    std::vector<size_t> requests;
};

size_t LoggingRead(void* context, void* buffer, size_t n)
{
    LoggingSource* s = static_cast<LoggingSource*>(context);
    s->requests.push_back(n);
    MemorySource* m = &s->memory;
    size_t left = m->length - m->position;
    n = n < left ? n : left;
    std::memcpy(buffer, m->data + m->position, n);
    m->position += n;
    return n;
}

bool LoggingSeek(void* context, uint64_t position)
{
    static_cast<LoggingSource*>(context)->memory.position = static_cast<size_t>(position);
    return true;
}

uint64_t LoggingTell(void* context)
{
    return static_cast<LoggingSource*>(context)->memory.position;
}

ByteSource MakeLoggingSource(LoggingSource* s, const std::vector<uint8_t>& data)
{
    s->memory = {data.data(), data.size(), 0};
    ByteSource source = {LoggingRead, LoggingSeek, LoggingTell, data.size(), s};
    return source;
}

// A sink that records chunk sizes and can refuse from a given chunk on.
struct ChunkSink {
    std::vector<uint8_t> bytes;
    std::vector<size_t> chunks;
    int refuseFrom = -1;
};

size_t ChunkWrite(void* context, const void* buffer, size_t n)
{
    ChunkSink* s = static_cast<ChunkSink*>(context);
    if (s->refuseFrom >= 0 && static_cast<int>(s->chunks.size()) >= s->refuseFrom)
        return n / 2;
    s->chunks.push_back(n);
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    s->bytes.insert(s->bytes.end(), p, p + n);
    return n;
}

ByteSink MakeChunkSink(ChunkSink* s)
{
    ByteSink sink = {ChunkWrite, s};
    return sink;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stored, uint32_t size, DecodeReport* report = nullptr,
                            PumpHook* pump = nullptr)
{
    ChunkSink out;
    ByteSink sink = MakeChunkSink(&out);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, stored.data(), stored.size());
    DecodeReport r = DecodeRecord(&g_context, &source, 0, &sink, size, static_cast<uint32_t>(stored.size()), pump);
    if (report != nullptr)
        *report = r;
    return out.bytes;
}

// Each named input, encoded at every level, decodes to itself and reads
// exactly the bytes the encoder wrote.
void ExpectRoundTripsAtEveryLevel(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& inputs)
{
    for (const auto& input : inputs) {
        for (EncodeLevel level : {ENCODE_FAST, ENCODE_NORMAL, ENCODE_BEST}) {
            std::vector<uint8_t> packed = EncodePackedFile(input.second.data(), input.second.size(), level);
            DecodeReport report;
            EXPECT_EQ(Decode(packed, static_cast<uint32_t>(input.second.size()), &report), input.second)
                << input.first << " level " << level;
            EXPECT_EQ(report.bytesNeeded, packed.size()) << input.first << " level " << level;
        }
    }
}

}  // namespace

TEST(ByteStreams, ReadRequestsNeverPassTheStoredBytes)
{
    std::vector<uint8_t> data(40000 + 100, 7);
    LoggingSource logged;
    ByteSource source = MakeLoggingSource(&logged, data);
    ReadPtr(&g_context.reader, nullptr, 0);
    for (uint32_t remaining = 40000; remaining > 0; --remaining)
        ReadPtr(&g_context.reader, &source, remaining);
    EXPECT_EQ(logged.requests, (std::vector<size_t>{16384, 16384, 7232}));
}

TEST(ByteStreams, WritesCompleteAtTheDeclaredSize)
{
    struct Case { uint32_t total; std::vector<size_t> chunks; } cases[] = {
        {50000, {16384, 16384, 16384, 848}}, {32768, {16384, 16384}}, {16384, {16384}},
        {16385, {16384, 1}}, {100, {100}},
    };
    for (const Case& c : cases) {
        ChunkSink out;
        ByteSink sink = MakeChunkSink(&out);
        WritePtr(&g_context.writer, nullptr, 0, 0);
        for (uint32_t i = 0; i < c.total; ++i)
            WritePtr(&g_context.writer, &sink, static_cast<uint8_t>(i), c.total);
        EXPECT_EQ(out.chunks, c.chunks) << c.total;
    }
    // Past the declared size a new cycle starts: 100 more bytes of a
    // 100-byte file make one more chunk, 50 make none.
    ChunkSink out;
    ByteSink sink = MakeChunkSink(&out);
    WritePtr(&g_context.writer, nullptr, 0, 0);
    for (int i = 0; i < 250; ++i)
        WritePtr(&g_context.writer, &sink, 1, 100);
    EXPECT_EQ(out.chunks, (std::vector<size_t>{100, 100}));
}

TEST(ByteStreams, RefusedChunkMarksTheWriterFailed)
{
    ChunkSink out;
    out.refuseFrom = 1;
    ByteSink sink = MakeChunkSink(&out);
    WritePtr(&g_context.writer, nullptr, 0, 0);
    for (uint32_t i = 0; i < 40000; ++i)
        WritePtr(&g_context.writer, &sink, 0, 40000);
    EXPECT_TRUE(WriterFailed(&g_context.writer));
    EXPECT_EQ(out.chunks.size(), 1u);
    WritePtr(&g_context.writer, nullptr, 0, 0);
    EXPECT_FALSE(WriterFailed(&g_context.writer));
}

TEST(PositionCode, TablesFollowTheRows)
{
    struct Case { int index; int upper; int length; } cases[] = {
        {0x00, 0, 3}, {0x1F, 0, 3}, {0x20, 1, 4}, {0x2F, 1, 4}, {0x50, 4, 5}, {0x57, 4, 5},
        {0x90, 12, 6}, {0xC0, 24, 7}, {0xF0, 48, 8}, {0xFF, 63, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kPositionTables.upper[c.index], c.upper) << c.index;
        EXPECT_EQ(kPositionTables.length[c.index], c.length) << c.index;
    }
}

TEST(Decoder, HandMadeStreams)
{
    // 11001000 is symbol 256 (copy of 3) in the fresh tree; position code
    // 000 + 000000 gives P = 0: three blanks from the ring's pre-fill.
    EXPECT_EQ(Decode({0xC8, 0x00, 0x00}, 3), (std::vector<uint8_t>{' ', ' ', ' '}));
    // Nothing is read or written for an empty record.
    DecodeReport report;
    EXPECT_TRUE(Decode({0xFF}, 0, &report).empty());
    EXPECT_EQ(report.bytesFetched, 0u);
}

TEST(Decoder, CopiesRepeatAndWrapTheRing)
{
    // A literal then a copy with P = 0 repeats it; a long input of one value
    // wraps the ring index 4095 -> 0 many times.
    std::vector<uint8_t> runs(20000, 'z');
    std::vector<uint8_t> packed = EncodePackedFile(runs.data(), runs.size(), ENCODE_FAST);
    EXPECT_LT(packed.size(), 2000u);
    EXPECT_EQ(Decode(packed, static_cast<uint32_t>(runs.size())), runs);
}

TEST(Decoder, ReadsExactlyTheStoredBytesInWholeBufferRequests)
{
    std::mt19937 random(3);
    std::vector<uint8_t> text(5000), noise(45000);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = "the quick brown fox "[i % 20];
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    for (const std::vector<uint8_t>* input : {&text, &noise}) {
        std::vector<uint8_t> packed = EncodePackedFile(input->data(), input->size(), ENCODE_BEST);
        std::vector<uint8_t> file = packed;
        file.insert(file.end(), 1000, 0xAB);  // bytes that belong to the next record
        LoggingSource logged;
        ByteSource source = MakeLoggingSource(&logged, file);
        ChunkSink out;
        ByteSink sink = MakeChunkSink(&out);
        ReadPtr(&g_context.reader, nullptr, 0);
        WritePtr(&g_context.writer, nullptr, 0, 0);
        const uint32_t size = static_cast<uint32_t>(input->size()), stored = static_cast<uint32_t>(packed.size());
        DecodeReport r = DecodeStream(&g_context, &source, &sink, size, stored, nullptr);
        EXPECT_EQ(out.bytes, *input);
        // The requests the one-byte reader would make: whole buffers, the
        // last one bounded by what is left of the stored bytes.
        std::vector<size_t> requests;
        for (uint32_t left = stored; left > 0; left -= static_cast<uint32_t>(requests.back()))
            requests.push_back(left < uint32_t(STREAM_BUFFER_SIZE) ? left : uint32_t(STREAM_BUFFER_SIZE));
        EXPECT_EQ(logged.requests, requests) << size;
        EXPECT_EQ(logged.memory.position, packed.size());
        EXPECT_EQ(r.bytesFetched, packed.size());
        EXPECT_EQ(r.bytesNeeded, packed.size());
        EXPECT_TRUE(DecodedExactly(r, size, stored));
        // One stored byte too many, or too few, is a damaged stream.
        EXPECT_FALSE(DecodedExactly(r, size, stored + 1));
    }
}

TEST(Decoder, StopsAtTheFirstItemThatNeedsABytePastTheStoredBytes)
{
    std::vector<uint8_t> text;
    while (text.size() < 60000)
        for (const char* word : {"aurora ", "borealis ", "night ", "sky ", "green "})
            text.insert(text.end(), word, word + std::strlen(word));
    std::vector<uint8_t> packed = EncodePackedFile(text.data(), text.size(), ENCODE_NORMAL);
    for (uint32_t cut : {1u, 3u, 40u}) {
        const uint32_t stored = static_cast<uint32_t>(packed.size()) - cut;
        DecodeReport r;
        std::vector<uint8_t> out = Decode(std::vector<uint8_t>(packed.begin(), packed.begin() + stored),
                                          static_cast<uint32_t>(text.size()), &r);
        EXPECT_EQ(r.outcome, DECODE_DAMAGED) << cut;
        EXPECT_LT(r.produced, text.size()) << cut;
        EXPECT_EQ(r.bytesFetched, stored) << cut;
        EXPECT_GT(r.bytesNeeded, stored) << cut;   // what the toolkit reports
        EXPECT_LE(r.bytesNeeded, stored + 5) << cut;
        EXPECT_EQ(out.size() % STREAM_BUFFER_SIZE, 0u) << cut;  // only whole chunks were written
        EXPECT_TRUE(std::equal(out.begin(), out.end(), text.begin())) << cut;
    }
}

TEST(Decoder, HandsOverTheChunksOfOneByteWrites)
{
    // What WritePtr makes of the decoded bytes one at a time is what the
    // decoder must hand over, also where copies straddle a chunk's end and
    // where a last copy runs past the declared size.
    std::vector<uint8_t> text;
    while (text.size() < 50000)
        for (const char* word : {"aurora ", "borealis ", "night ", "sky "})
            text.insert(text.end(), word, word + std::strlen(word));
    text.resize(50000);
    std::vector<uint8_t> blanks(16384 + 40, 'z');
    struct Case { const char* what; std::vector<uint8_t> bytes; std::vector<ParseStep> parse; uint32_t declared; } cases[] = {
        {"text", text, {}, 50000},
        {"one run", blanks, {}, static_cast<uint32_t>(blanks.size())},
        {"copy past the size", std::vector<uint8_t>(31, 'a'), {{1, 0}, {30, 1}}, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed = c.parse.empty() ? EncodePackedFile(c.bytes.data(), c.bytes.size(), ENCODE_BEST)
                                                      : EncodeParse(c.bytes.data(), c.bytes.size(), c.parse);
        DecodeReport r;
        ChunkSink decoded;
        ByteSink sink = MakeChunkSink(&decoded);
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, packed.data(), packed.size());
        r = DecodeRecord(&g_context, &source, 0, &sink, c.declared, static_cast<uint32_t>(packed.size()), nullptr);
        ChunkSink reference;
        ByteSink one = MakeChunkSink(&reference);
        WritePtr(&g_context.writer, nullptr, 0, 0);
        for (uint32_t i = 0; i < r.produced; ++i)
            WritePtr(&g_context.writer, &one, c.bytes[i], c.declared);
        EXPECT_EQ(decoded.chunks, reference.chunks) << c.what;
        EXPECT_EQ(decoded.bytes, reference.bytes) << c.what;
    }
}

TEST(Decoder, RestoresEveryKindOfCopy)
{
    // After some random literals, one copy (length, distance) that runs
    // into itself, starts exactly where it would, reaches the oldest byte,
    // starts just ahead of the bytes it writes, or wraps the ring's end.
    struct Case { const char* what; size_t literals; uint16_t length, distance; } cases[] = {
        {"repeat one byte", 100, 30, 1}, {"repeat two bytes", 100, 29, 2}, {"adjoining", 100, 17, 17},
        {"short", 100, 3, 50}, {"into the blanks", 10, 20, 4000}, {"oldest byte", 5000, 30, 4096},
        {"source just ahead", 5000, 10, 4090}, {"across the ring's end", 20, 25, 7},
        {"from across the ring's end", 4131, 16, 10},
    };
    std::mt19937 random(23);
    for (const Case& c : cases) {
        // The text the decoder sees: the blanks, then the file.
        std::vector<uint8_t> text(RING_START, ' ');
        for (size_t i = 0; i < c.literals; ++i)
            text.push_back(static_cast<uint8_t>(random()));
        for (int k = 0; k < c.length; ++k)
            text.push_back(text[text.size() - c.distance]);
        std::vector<uint8_t> file(text.begin() + RING_START, text.end());
        std::vector<ParseStep> parse(c.literals, ParseStep{1, 0});
        parse.push_back({c.length, c.distance});
        std::vector<uint8_t> packed = EncodeParse(file.data(), file.size(), parse);
        EXPECT_EQ(Decode(packed, static_cast<uint32_t>(file.size())), file) << c.what;
    }
}

TEST(Decoder, RoundTripsThroughEveryEncoderLevel)
{
    std::mt19937 random(12345);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    inputs.push_back({"one byte", {0x41}});
    inputs.push_back({"blanks", std::vector<uint8_t>(4100, ' ')});
    std::vector<uint8_t> noise(102400 + 1);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    inputs.push_back({"random", noise});
    std::vector<uint8_t> text;
    const char* words[] = {"screen ", "saver ", "aurora ", "install ", "the ", "of ", "\r\n"};
    while (text.size() < 16384 + 3) {
        const char* word = words[random() % 7];
        text.insert(text.end(), word, word + std::strlen(word));
    }
    inputs.push_back({"text", text});
    // Enough symbols to rebuild the tree several times (root weight 32768).
    std::vector<uint8_t> large;
    while (large.size() < 400000) {
        if (random() % 3 == 0)
            large.push_back(static_cast<uint8_t>(random()));
        else
            large.insert(large.end(), text.begin() + (random() % 1000), text.begin() + 1000 + (random() % 50));
    }
    inputs.push_back({"rebuilds", large});
    ExpectRoundTripsAtEveryLevel(inputs);
}

namespace {

struct CountingPump {
    int calls = 0;
    int abortAtCall = -1;
    bool uninstallerInProgress = false;
    bool abortRequested = false;
    std::vector<uint32_t> producedAtCall;
};

bool CountingPumpStop(void* context)
{
    CountingPump* p = static_cast<CountingPump*>(context);
    ++p->calls;
    if (p->calls == p->abortAtCall)
        p->abortRequested = true;
    return p->abortRequested && !p->uninstallerInProgress;
}

}  // namespace

TEST(Decoder, PumpsAfterTheFirstItemAndEachInterval)
{
    // Literals only: one byte per item, so the pump points are exact: after
    // item 1, then once the count passes 102,400.
    std::mt19937 random(7);
    std::vector<uint8_t> noise(204800);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> packed = EncodeLiterals(noise.data(), noise.size());
    CountingPump counter;
    PumpHook hook = {CountingPumpStop, &counter};
    DecodeReport report;
    Decode(packed, 204800, &report, &hook);
    EXPECT_EQ(report.outcome, DECODE_COMPLETE);
    EXPECT_EQ(counter.calls, 2);  // exactly 102,400 does not pump; 204,800 does not either

    CountingPump aborting;
    aborting.abortAtCall = 2;
    PumpHook stop = {CountingPumpStop, &aborting};
    std::vector<uint8_t> out = Decode(packed, 204800, &report, &stop);
    EXPECT_EQ(report.outcome, DECODE_ABORTED);
    EXPECT_EQ(report.produced, 102401u);
    EXPECT_EQ(out.size(), 6u * 16384u);  // only whole chunks reached the file

    CountingPump uninstaller;
    uninstaller.abortAtCall = 1;
    uninstaller.uninstallerInProgress = true;
    PumpHook keepGoing = {CountingPumpStop, &uninstaller};
    EXPECT_EQ(Decode(packed, 204800, &report, &keepGoing), noise);
    EXPECT_EQ(report.outcome, DECODE_COMPLETE);
}

TEST(Decoder, ReportsARefusedWrite)
{
    std::vector<uint8_t> noise(40000, 3);
    std::vector<uint8_t> packed = EncodePackedFile(noise.data(), noise.size(), ENCODE_FAST);
    ChunkSink out;
    out.refuseFrom = 1;
    ByteSink sink = MakeChunkSink(&out);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, packed.data(), packed.size());
    DecodeReport r = DecodeRecord(&g_context, &source, 0, &sink, 40000, static_cast<uint32_t>(packed.size()), nullptr);
    EXPECT_EQ(r.outcome, DECODE_WRITE_FAILED);
    EXPECT_LT(r.produced, 40000u);
}

TEST(WeightRun, EverySearchFindsTheFirstWeightAtLeastK)
{
    // Sorted weights ending in 0xFFFF, with room for a vector read past the
    // last one; runs ending inside, at and across words and vectors.
    std::vector<uint16_t> weights = {1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                     5, 9, 0x7FFE, 0x7FFF, 0x8000};
    weights.insert(weights.end(), 9, 0xFFFF);
    struct Case { int from; unsigned k; int expected; } cases[] = {
        {0, 1, 0}, {0, 2, 3}, {1, 2, 3}, {3, 3, 8}, {4, 3, 8}, {8, 4, 10}, {8, 5, 10}, {10, 6, 25},
        {11, 9, 25}, {12, 10, 26}, {0, 0x7FFF, 27}, {26, 0x7FFF, 27}, {27, 0x7FFF, 27}, {0, 0x7FFE, 26},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstWeightAtLeastOneByOne(weights.data(), c.from, c.k), c.expected) << c.from << " " << c.k;
        EXPECT_EQ(FirstWeightAtLeastByWords(weights.data(), c.from, c.k), c.expected) << c.from << " " << c.k;
#ifdef __SSE2__
        EXPECT_EQ(FirstWeightAtLeastSse2(weights.data(), c.from, c.k), c.expected) << c.from << " " << c.k;
#endif
    }
}

TEST(CodeTree, RebuildsWhenTheRootReaches32768)
{
    static CodeTree tree;
    InitCodeTree(&tree);
    EXPECT_EQ(tree.freq[ROOT], SYMBOL_COUNT);
    int updates = 0;
    while (tree.freq[ROOT] != FREQ_LIMIT) {
        UpdateModel(&tree, updates % 7);
        ++updates;
    }
    EXPECT_EQ(updates, FREQ_LIMIT - SYMBOL_COUNT);
    // The next update halves every leaf (rounding up) before counting.
    UpdateModel(&tree, 0);
    unsigned leaves = 0;
    for (int n = 0; n < NODE_COUNT; ++n)
        if (tree.child[n] >= NODE_COUNT)
            leaves += tree.freq[n];
    EXPECT_EQ(tree.freq[ROOT], leaves);
    EXPECT_LT(tree.freq[ROOT], FREQ_LIMIT / 2 + SYMBOL_COUNT);
    for (int n = 0; n < NODE_COUNT; ++n)
        EXPECT_LE(tree.freq[n], tree.freq[n + 1]) << n;
}

// Each caller owns its decoder state: a decode started in one context runs
// a whole other decode in a second context from its pump, and both restore
// exactly.
struct NestedDecode {
    const std::vector<uint8_t>* packed;
    std::vector<uint8_t> restored;
    bool ran = false;
};

bool DecodeAnotherFromThePump(void* context)
{
    NestedDecode* nested = static_cast<NestedDecode*>(context);
    if (nested->ran)
        return false;
    nested->ran = true;
    static DecodeContext second;
    ChunkSink out;
    ByteSink sink = MakeChunkSink(&out);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, nested->packed->data(), nested->packed->size());
    DecodeRecord(&second, &source, 0, &sink, 50000, static_cast<uint32_t>(nested->packed->size()), nullptr);
    nested->restored = out.bytes;
    return false;
}

TEST(Decoder, ContextsAreIndependent)
{
    std::vector<uint8_t> text, other;
    for (int i = 0; i < 5000; ++i)
        text.insert(text.end(), {'n', 'o', 'r', 't', 'h', ' ', 's', 'k', 'y', static_cast<uint8_t>('0' + i % 10)});
    for (int i = 0; i < 50000; ++i)
        other.push_back(static_cast<uint8_t>(i * 7 % 251));
    std::vector<uint8_t> packedText = EncodePackedFile(text.data(), text.size(), ENCODE_BEST);
    std::vector<uint8_t> packedOther = EncodePackedFile(other.data(), other.size(), ENCODE_BEST);
    NestedDecode nested = {&packedOther, {}, false};
    PumpHook pump = {DecodeAnotherFromThePump, &nested};
    DecodeReport report;
    EXPECT_EQ(Decode(packedText, static_cast<uint32_t>(text.size()), &report, &pump), text);
    EXPECT_TRUE(DecodedExactly(report, static_cast<uint32_t>(text.size()), static_cast<uint32_t>(packedText.size())));
    EXPECT_TRUE(nested.ran);
    EXPECT_EQ(nested.restored, other);
}

TEST(Encoder, AdversarialInputsRoundTripAtEveryLevel)
{
    // Inputs that stress the match finders and the block edges: one long
    // run, period-2 and period-3 patterns (every copy overlaps itself), all
    // 256 byte values in turn (no copy of 3 within a period, then all
    // copies), bytes that never repeat a 3-byte string, and a run that
    // starts right at a stretch's end.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
    inputs.push_back({"long run", std::vector<uint8_t>(300000, 0)});
    std::vector<uint8_t> period2, period3, distinct, sweep, edge(40000, 'x');
    for (int i = 0; i < 200000; ++i) {
        period2.push_back(i % 2 ? 0xAA : 0x55);
        period3.push_back(static_cast<uint8_t>("ab "[i % 3]));
        sweep.push_back(static_cast<uint8_t>(i));
    }
    // A de Bruijn-like walk: every 3-byte string at most once.
    for (int a = 0; a < 40 && distinct.size() < 60000; ++a)
        for (int b = 0; b < 40; ++b)
            for (int c = 0; c < 40; ++c)
                distinct.insert(distinct.end(), {static_cast<uint8_t>(a), static_cast<uint8_t>(100 + b),
                                                 static_cast<uint8_t>(200 + c)});
    std::mt19937 random(77);
    for (size_t i = 0; i < 32768 - 7; ++i)
        edge[i] = static_cast<uint8_t>(random());
    inputs.push_back({"period 2", period2});
    inputs.push_back({"period 3", period3});
    inputs.push_back({"byte sweep", sweep});
    inputs.push_back({"distinct strings", distinct});
    inputs.push_back({"run across a stretch's end", edge});
    ExpectRoundTripsAtEveryLevel(inputs);
}

TEST(Encoder, TheStreamDoesNotDependOnHowTheInputIsHandedOver)
{
    // Pieces of 1 byte, of odd sizes and of one whole file give the same
    // stream at every level: two builds, or a front end that reads in
    // other pieces, write the same installer.
    std::mt19937 random(31);
    std::vector<uint8_t> input;
    const char* words[] = {"aurora ", "borealis ", "night ", "sky ", "\r\n"};
    while (input.size() < 150000) {
        if (random() % 4 == 0)
            input.push_back(static_cast<uint8_t>(random()));
        else {
            const char* word = words[random() % 5];
            input.insert(input.end(), word, word + std::strlen(word));
        }
    }
    for (EncodeLevel level : {ENCODE_FAST, ENCODE_NORMAL, ENCODE_BEST}) {
        std::vector<uint8_t> whole = EncodePackedFile(input.data(), input.size(), level);
        for (size_t piece : {size_t(1), size_t(4093), size_t(65537)}) {
            PackedFileEncoder encoder;
            StartEncoding(&encoder, level);
            std::vector<uint8_t> stream;
            for (size_t at = 0; at < input.size(); at += piece)
                EncodeMore(&encoder, input.data() + at, std::min(piece, input.size() - at), &stream);
            FinishEncoding(&encoder, &stream);
            EXPECT_EQ(stream, whole) << "level " << level << ", pieces of " << piece;
        }
        // An encoder started again gives the same stream once more.
        PackedFileEncoder again;
        StartEncoding(&again, ENCODE_BEST);
        StartEncoding(&again, level);
        std::vector<uint8_t> stream;
        EncodeMore(&again, input.data(), input.size(), &stream);
        FinishEncoding(&again, &stream);
        EXPECT_EQ(stream, whole) << "level " << level;
    }
}
