#include "format/exif_orientation.h"

#include <cstring>

namespace {

enum : uint16_t {
    TAG_ORIENTATION = 0x0112,
    TYPE_SHORT = 3,
};

uint32_t Read16(const uint8_t* p, bool big)
{
    return big ? (static_cast<uint32_t>(p[0]) << 8 | p[1]) : (p[0] | static_cast<uint32_t>(p[1]) << 8);
}

uint32_t Read32(const uint8_t* p, bool big)
{
    return big ? (Read16(p, true) << 16 | Read16(p + 2, true)) : (Read16(p, false) | Read16(p + 2, false) << 16);
}

int Checked(uint32_t value)
{
    return value >= ORIENTATION_UPRIGHT && value <= ORIENTATION_LAST ? static_cast<int>(value) : ORIENTATION_UPRIGHT;
}

}  // namespace

int ExifSegmentOrientation(const uint8_t* payload, size_t size)
{
    static const uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 6 + 8 || std::memcmp(payload, exif, 6) != 0)
        return ORIENTATION_UPRIGHT;
    // Offsets inside the TIFF structure count from its header.
    const uint8_t* tiff = payload + 6;
    size_t length = size - 6;
    bool big;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big = false;
    else
        return ORIENTATION_UPRIGHT;
    if (Read16(tiff + 2, big) != 42)
        return ORIENTATION_UPRIGHT;
    // Only the first directory is read: its tags describe the main image,
    // and no chain of directories is followed, so no loop can hold it.
    uint32_t directory = Read32(tiff + 4, big);
    if (directory < 8 || directory > length || length - directory < 2)
        return ORIENTATION_UPRIGHT;
    uint32_t entries = Read16(tiff + directory, big);
    size_t at = directory + 2;
    for (uint32_t i = 0; i < entries; ++i, at += 12) {
        if (length - at < 12)
            return ORIENTATION_UPRIGHT;  // the directory is cut short
        const uint8_t* entry = tiff + at;
        if (Read16(entry, big) != TAG_ORIENTATION)
            continue;
        // One SHORT, held in the first two bytes of the value field.
        if (Read16(entry + 2, big) != TYPE_SHORT || Read32(entry + 4, big) != 1)
            return ORIENTATION_UPRIGHT;
        return Checked(Read16(entry + 8, big));
    }
    return ORIENTATION_UPRIGHT;
}

namespace {

enum WalkStage {
    WALK_START,      // the start-of-image marker
    WALK_PREFIX,     // the 0xFF that opens a marker
    WALK_CODE,       // the marker's code, or another 0xFF filling before it
    WALK_LENGTH,     // the segment's length, which counts itself
    WALK_APP1_NAME,  // the first six bytes of an APP1 segment
    WALK_EXIF_BODY,  // the rest of the Exif segment
    WALK_SKIP,       // the rest of any other segment
    WALK_DONE,
};

const uint8_t EXIF_NAME[6] = {'E', 'x', 'i', 'f', 0, 0};

void Enter(JpegWalk* walk, WalkStage stage, uint32_t need)
{
    walk->stage = stage;
    walk->need = need;
}

void Finish(JpegWalk* walk)
{
    Enter(walk, WALK_DONE, 0);
}

// Passes over what is left of a segment, or goes straight on to the next
// marker when nothing is.
void PassOver(JpegWalk* walk, uint32_t left)
{
    if (left == 0)
        Enter(walk, WALK_PREFIX, 1);
    else
        Enter(walk, WALK_SKIP, left);
}

// The metadata segments come before the frame and its scan.
bool EndsMetadata(uint8_t marker)
{
    return marker == 0xDA || marker == 0xD9 ||
           (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC);
}

}  // namespace

void StartJpegWalk(JpegWalk* walk)
{
    walk->segmentLength = 0;
    walk->markers = 0;
    walk->marker = 0;
    walk->exif.clear();
    walk->orientation = ORIENTATION_UPRIGHT;
    Enter(walk, WALK_START, 2);
}

JpegWalkNeed NextJpegWalkNeed(const JpegWalk& walk)
{
    JpegWalkNeed need = {walk.need, walk.stage == WALK_SKIP};
    return need;
}

uint8_t* JpegWalkSpace(JpegWalk* walk)
{
    switch (walk->stage) {
    case WALK_APP1_NAME:
        walk->exif.resize(sizeof EXIF_NAME);
        return walk->exif.data();
    case WALK_EXIF_BODY:
        walk->exif.resize(sizeof EXIF_NAME + walk->need);
        return walk->exif.data() + sizeof EXIF_NAME;
    default:
        return walk->header;
    }
}

void JpegWalkSupplied(JpegWalk* walk)
{
    switch (walk->stage) {
    case WALK_START:
        if (walk->header[0] == 0xFF && walk->header[1] == 0xD8)
            Enter(walk, WALK_PREFIX, 1);
        else
            Finish(walk);
        return;
    case WALK_PREFIX:
        if (walk->header[0] == 0xFF)
            Enter(walk, WALK_CODE, 1);
        else
            Finish(walk);
        return;
    case WALK_CODE:
        walk->marker = walk->header[0];
        if (++walk->markers > JPEG_WALK_MAX_MARKERS || EndsMetadata(walk->marker))
            Finish(walk);
        else if (walk->marker != 0xFF)  // 0xFF: a fill byte, the code follows
            Enter(walk, WALK_LENGTH, 2);
        return;
    case WALK_LENGTH:
        walk->segmentLength = Read16(walk->header, true);
        if (walk->segmentLength < 2)
            Finish(walk);
        else if (walk->marker == 0xE1 && walk->segmentLength - 2 >= sizeof EXIF_NAME)
            Enter(walk, WALK_APP1_NAME, sizeof EXIF_NAME);
        else
            PassOver(walk, walk->segmentLength - 2);
        return;
    case WALK_APP1_NAME: {
        uint32_t rest = walk->segmentLength - 2 - sizeof EXIF_NAME;
        if (std::memcmp(walk->exif.data(), EXIF_NAME, sizeof EXIF_NAME) != 0)
            PassOver(walk, rest);  // another APP1 (XMP): the Exif one may follow
        else if (rest == 0)
            Finish(walk);
        else
            Enter(walk, WALK_EXIF_BODY, rest);
        return;
    }
    case WALK_EXIF_BODY:
        walk->orientation = ExifSegmentOrientation(walk->exif.data(), walk->exif.size());
        Finish(walk);
        return;
    case WALK_SKIP:
        Enter(walk, WALK_PREFIX, 1);
        return;
    default:
        Finish(walk);
        return;
    }
}

int JpegSourceExif(ByteSource* source, std::vector<uint8_t>* exif)
{
    JpegWalk walk;
    StartJpegWalk(&walk);
    if (exif != nullptr)
        exif->clear();
    for (;;) {
        JpegWalkNeed need = NextJpegWalkNeed(walk);
        if (need.count == 0) {
            if (exif != nullptr && walk.exif.size() > sizeof EXIF_NAME)
                exif->swap(walk.exif);
            return walk.orientation;
        }
        bool supplied = need.skip ? SkipBytes(source, need.count) : ReadExact(source, JpegWalkSpace(&walk), need.count);
        if (!supplied)
            return ORIENTATION_UPRIGHT;  // the file ends inside a segment
        JpegWalkSupplied(&walk);
    }
}

int JpegSourceOrientation(ByteSource* source)
{
    return JpegSourceExif(source, nullptr);
}

int JpegOrientation(const uint8_t* bytes, size_t size)
{
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, bytes, size);
    return JpegSourceOrientation(&source);
}

namespace {

size_t FeedJpegWalk(void* context, const void* buffer, size_t n)
{
    JpegWalkSink* sink = static_cast<JpegWalkSink*>(context);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    size_t used = 0;
    while (used < n) {
        JpegWalkNeed need = NextJpegWalkNeed(sink->walk);
        if (need.count == 0)
            break;
        size_t take = need.count - sink->filled;
        if (take > n - used)
            take = n - used;
        if (!need.skip)
            std::memcpy(JpegWalkSpace(&sink->walk) + sink->filled, bytes + used, take);
        sink->filled += static_cast<uint32_t>(take);
        used += take;
        if (sink->filled == need.count) {
            sink->filled = 0;
            JpegWalkSupplied(&sink->walk);
        }
    }
    return used;
}

}  // namespace

ByteSink MakeJpegWalkSink(JpegWalkSink* sink)
{
    StartJpegWalk(&sink->walk);
    sink->filled = 0;
    ByteSink s = {FeedJpegWalk, sink};
    return s;
}

UprightSteps StepsToUpright(int orientation)
{
    switch (orientation) {
    case 2: return {0, true};
    case 3: return {2, false};
    case 4: return {2, true};   // upside down, mirrored: a flip top to bottom
    case 5: return {1, true};   // the transpose
    case 6: return {1, false};
    case 7: return {3, true};   // the transverse
    case 8: return {3, false};
    default: return {0, false};
    }
}

bool OrientationSwapsSides(int orientation)
{
    return StepsToUpright(orientation).quarterTurns % 2 == 1;
}

const char* OrientationText(int orientation)
{
    switch (orientation) {
    case 2: return "mirrored";
    case 3: return "turned 180";
    case 4: return "turned 180, mirrored";
    case 5: return "turned 90 right, mirrored";
    case 6: return "turned 90 right";
    case 7: return "turned 90 left, mirrored";
    case 8: return "turned 90 left";
    default: return "upright";
    }
}
