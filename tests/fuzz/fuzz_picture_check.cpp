// Any bytes as a picture: the check the build runs on every picture file
// must end on any input, read nothing outside it, and describe what it
// accepts with a size.
#include <cstddef>
#include <cstdint>

#include "picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureCheck check = CheckPicture(data, size);
    if (check.problem.empty() && (check.format == PICTURE_UNKNOWN || check.width == 0 || check.height == 0))
        __builtin_trap();
    return 0;
}
