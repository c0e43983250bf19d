// Any bytes as a picture: the check the build runs on every picture file
// must end on any input, read nothing outside it, and describe what it
// accepts with a size; the Exif orientation reader (the saver's too) and
// the sound check read the same bytes as safely.
#include <cstddef>
#include <cstdint>

#include "format/exif_orientation.h"
#include "picture_check.h"
#include "sound_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureCheck check = CheckPicture(data, size);
    if (check.problem.empty() && (check.format == PICTURE_UNKNOWN || check.width == 0 || check.height == 0))
        __builtin_trap();
    int orientation = JpegOrientation(data, size);
    if (orientation < ORIENTATION_UPRIGHT || orientation > ORIENTATION_LAST)
        __builtin_trap();
    CheckSound("fuzz.wav", data, size);
    return 0;
}
