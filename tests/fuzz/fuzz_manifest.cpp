// Any bytes as a manifest behind a valid resource walk: the readers, the
// package check, and the toolkit's view, list and verify paths.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/naming.h"
#include "package/package_view.h"
#include "stub_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> stub = MakeStubImage(StubLayout());
    std::vector<uint8_t> bytes = stub;
    bytes.insert(bytes.end(), data, data + size);
    MemorySource memory;
    PackageView view;
    if (ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view) != PACKAGE_OK)
        return 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        // A sound package keeps every record inside the file and every
        // media name inside its folder.
        if (static_cast<uint64_t>(r.dataOffset) + r.storedSize > bytes.size())
            __builtin_trap();
        // No separators and no "..": the file stays in its folder.
        std::string name = RecordFileNameOf(view, i);
        bool media = i >= 3;
        if (name.empty() || name.find_first_of("\\/:") != std::string::npos ||
            (media && name.find("..") != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
