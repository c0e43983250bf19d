// Any bytes as a compressed stream (the first two bytes choose the size to
// restore): the bit reader, tree, ring and copies must stay in bounds and
// never read past the stored bytes.
#include <cstddef>
#include <cstdint>

#include "decode/code_tree.h"
#include "decode/decoder.h"

static size_t CountingWrite(void* context, const void*, size_t n)
{
    *static_cast<size_t*>(context) += n;
    return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint32_t unpacked = static_cast<uint32_t>(data[0]) << 8 | data[1];
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, data + 2, size - 2);
    size_t written = 0;
    ByteSink sink = {CountingWrite, &written};
    DecodeReport report = DecodeRecord(&source, 0, &sink, unpacked, static_cast<uint32_t>(size - 2), nullptr);
    // A last copy may run up to 29 bytes past the declared size; those start
    // a new chunk cycle and are written only if they fill a chunk.
    if (report.bytesFetched > size - 2 || memory.position > size - 2 || written > unpacked + MAX_MATCH)
        __builtin_trap();
    return 0;
}
