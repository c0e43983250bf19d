// Any bytes through an encoder level and back: the decoder must restore
// them exactly and use exactly the stored bytes. The first byte picks the
// level, so each run encodes once; the rest, up to a little more than the
// ring, is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/code_tree.h"
#include "codec/decoder.h"
#include "codec/encoder.h"

// Copies reach back into the blanks before the data only within the first
// ring's worth of bytes; a little more than that exercises every distance.
static const size_t kLargestFile = RING_SIZE + 2 * MAX_MATCH;

struct Collect {
    std::vector<uint8_t> bytes;
};

static size_t CollectWrite(void* context, const void* buffer, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(buffer);
    static_cast<Collect*>(context)->bytes.insert(static_cast<Collect*>(context)->bytes.end(), p, p + n);
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const EncodeLevel levels[] = {ENCODE_FAST, ENCODE_NORMAL, ENCODE_BEST};
    EncodeLevel level = levels[data[0] % 3];
    const uint8_t* file = data + 1;
    size_t length = size - 1 < kLargestFile ? size - 1 : kLargestFile;
    std::vector<uint8_t> packed = EncodePackedFile(file, length, level);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, packed.data(), packed.size());
    Collect out;
    ByteSink sink = {CollectWrite, &out};
    static DecodeContext context;
    DecodeReport report = DecodeRecord(&context, &source, 0, &sink, static_cast<uint32_t>(length),
                                       static_cast<uint32_t>(packed.size()), nullptr);
    if (out.bytes.size() != length || std::memcmp(out.bytes.data(), file, length) != 0 ||
        !DecodedExactly(report, static_cast<uint32_t>(length), static_cast<uint32_t>(packed.size())))
        __builtin_trap();
    return 0;
}
