// Any bytes as an installer executable: the PE and resource walk must end
// with a status, never read outside the file.
#include <cstddef>
#include <cstdint>

#include "format/pe_locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, data, size);
    ManifestLocation location;
    if (LocateManifest(&source, &location) == PACKAGE_OK && location.manifestOffset >= size)
        __builtin_trap();
    return 0;
}
