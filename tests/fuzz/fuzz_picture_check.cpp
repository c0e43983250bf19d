// Any bytes as a picture: the check the build runs on every picture file
// must end on any input, read nothing outside it, and describe what it
// accepts with a size; the Exif orientation walk (the saver's too), over a
// source and fed in order, finds the same turn, and it and the sound check
// read the same bytes as safely, and so do both checks of a head of the
// bytes (the studio's check of a dropped file), which accept whatever the
// whole check accepts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/exif_orientation.h"
#include "media/picture_check.h"
#include "media/sound_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureCheck check = CheckPicture(data, size);
    if (check.problem.empty() && (check.format == PICTURE_UNKNOWN || check.width == 0 || check.height == 0))
        __builtin_trap();
    int orientation = JpegOrientation(data, size);
    if (orientation < ORIENTATION_UPRIGHT || orientation > ORIENTATION_LAST)
        __builtin_trap();
    // The same walk fed the bytes in order, in pieces, as vmpack feeds it
    // a record being decoded, must find the same.
    JpegWalkSink walk;
    ByteSink sink = MakeJpegWalkSink(&walk);
    const size_t piece = 1 + (size > 0 ? data[size - 1] : 0) * 61;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (sink.write(sink.context, data + at, n) != n)
            break;
    }
    if (walk.walk.orientation != orientation)
        __builtin_trap();
    SoundCheck sound = CheckSound("fuzz.wav", data, size);
    // Heads of many lengths up to the whole, each a copy of its own, so a
    // read past the head is caught.
    for (size_t head = 0; head <= size; head += 1 + size / 16) {
        std::vector<uint8_t> copy(data, data + head);
        PictureCheck partial = CheckPictureHead(copy.data(), head, size);
        SoundCheck partialSound = CheckSoundHead("fuzz.wav", copy.data(), head, size);
        // The studio's heads are megabytes: every header fits in them.
        if (head >= 256 && check.problem.empty() && !partial.problem.empty())
            __builtin_trap();
        if (head >= 256 && sound.problem.empty() && !partialSound.problem.empty())
            __builtin_trap();
    }
    return 0;
}
