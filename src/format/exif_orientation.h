// The turn a camera records for a JPEG: the Orientation tag (0x0112) of the
// first image directory of the "Exif" APP1 segment. A camera stores the
// picture as its sensor saw it and names in this tag how to turn it to
// show it upright, so a portrait photo from a phone is stored on its side.
// Both the slideshow saver and vmpack read it from the file's own bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/upright_steps.h"
#include "format/byte_source.h"

enum : int {
    ORIENTATION_UPRIGHT = 1,  // also what a file without the tag, or with a bad one, counts as
    ORIENTATION_LAST = 8,
};

// How many markers (segments, and fill bytes before them) a walk reads
// before it gives up: far more than a camera or editor writes before the
// frame (a colour profile split over many APP2 segments included), and
// few enough that a file of tiny segments cannot hold the walk for long.
enum : uint32_t { JPEG_WALK_MAX_MARKERS = 1024 };

// The orientation (1..8) a JPEG records, read through source from its
// current position (the file's first byte). The walk reads each segment's
// marker and length and seeks past the segment, until the Exif APP1
// segment, the frame or the scan; only the Exif segment itself (at most
// 65,533 bytes) is read whole, however large the segments before it.
// Anything that is not a well-formed tag of 1..8 counts as 1: a cut or
// malformed segment, Exif only after the frame, more than
// JPEG_WALK_MAX_MARKERS markers before it.
int JpegSourceOrientation(ByteSource* source);

// The same walk, handing over the whole Exif segment it read (from
// "Exif\0\0" on; empty when there is none), for the tags a caption shows.
int JpegSourceExif(ByteSource* source, std::vector<uint8_t>* exif);

// The same over bytes in memory; they may be only the start of the file.
int JpegOrientation(const uint8_t* bytes, size_t size);

// The walk behind both, for bytes that can only be taken in order (a
// record that is being decoded): it names what it needs next, the caller
// supplies it, by reading those bytes into JpegWalkSpace or by passing
// over them, then calls JpegWalkSupplied.
struct JpegWalk {
    int stage;
    uint32_t need;                 // bytes the stage wants
    uint32_t segmentLength;        // of the segment whose header was read
    uint32_t markers;              // markers read so far
    uint8_t marker;                // the code of that segment
    uint8_t header[2];
    std::vector<uint8_t> exif;     // "Exif\0\0" and the rest of the segment
    int orientation;               // the answer, once finished
};
struct JpegWalkNeed {
    uint32_t count;  // 0: the walk has finished
    bool skip;       // pass over count bytes rather than read them
};
void StartJpegWalk(JpegWalk* walk);
JpegWalkNeed NextJpegWalkNeed(const JpegWalk& walk);
// Where to put the count bytes of a need that is not a skip.
uint8_t* JpegWalkSpace(JpegWalk* walk);
void JpegWalkSupplied(JpegWalk* walk);

// A sink that feeds the walk the bytes written to it, and refuses the rest
// once the walk has finished, which stops the restore that writes them.
struct JpegWalkSink {
    JpegWalk walk;
    uint32_t filled;  // bytes of the current need supplied so far
};
ByteSink MakeJpegWalkSink(JpegWalkSink* sink);

// The same, from the payload of one APP1 segment (after its length field,
// starting with "Exif\0\0").
int ExifSegmentOrientation(const uint8_t* payload, size_t size);

// How to show a picture of this orientation upright.
UprightSteps StepsToUpright(int orientation);

// True when the upright picture's width is the stored height.
bool OrientationSwapsSides(int orientation);

// What the saver does to show it, for listings: "upright", "turned 90
// right", "mirrored", ...
const char* OrientationText(int orientation);
