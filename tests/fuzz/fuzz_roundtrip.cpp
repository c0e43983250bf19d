// Any bytes through every encoder level and back: the decoder must restore
// them exactly and use exactly the stored bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/decoder.h"
#include "encoder.h"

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
    if (size == 0)
        return 0;
    for (EncodeLevel level : {ENCODE_FAST, ENCODE_NORMAL, ENCODE_BEST}) {
        std::vector<uint8_t> packed = EncodePackedFile(data, size, level);
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, packed.data(), packed.size());
        Collect out;
        ByteSink sink = {CollectWrite, &out};
        DecodeReport report = DecodeRecord(&source, 0, &sink, static_cast<uint32_t>(size),
                                           static_cast<uint32_t>(packed.size()), nullptr);
        if (out.bytes.size() != size || std::memcmp(out.bytes.data(), data, size) != 0 ||
            report.bytesNeeded != packed.size())
            __builtin_trap();
    }
    return 0;
}
