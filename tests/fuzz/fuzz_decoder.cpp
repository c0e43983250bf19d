// Any bytes as a compressed stream (the first two bytes choose the size to
// restore): the bit reader, tree, ring and copies must stay in bounds, never
// read past the stored bytes, and stop at the first item that needs more.
#include <cstddef>
#include <cstdint>

#include "codec/byte_streams.h"
#include "codec/code_tree.h"
#include "codec/decoder.h"

// Three chunks of output: every chunk boundary and a last partial chunk are
// within reach, and no input makes one run slow.
static const uint32_t kLargestDeclaredSize = 3 * STREAM_BUFFER_SIZE;

static size_t CountingWrite(void* context, const void*, size_t n)
{
    *static_cast<size_t*>(context) += n;
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint32_t unpacked = (static_cast<uint32_t>(data[0]) << 8 | data[1]) % (kLargestDeclaredSize + 1);
    const uint32_t stored = static_cast<uint32_t>(size - 2);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, data + 2, stored);
    size_t written = 0;
    ByteSink sink = {CountingWrite, &written};
    static DecodeContext context;
    DecodeReport report = DecodeRecord(&context, &source, 0, &sink, unpacked, stored, nullptr);
    // A last copy may run up to 29 bytes past the declared size; those start
    // a new chunk cycle and are written only if they fill a chunk. A decode
    // cut short by its stored bytes has taken all of them and needed more.
    if (report.bytesFetched > stored || memory.position > stored || written > unpacked + MAX_MATCH ||
        (report.outcome == DECODE_DAMAGED && (report.bytesFetched != stored || report.bytesNeeded <= stored)) ||
        (report.outcome == DECODE_COMPLETE && report.produced < unpacked))
        __builtin_trap();
    return 0;
}
