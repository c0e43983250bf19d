// The turn a camera records for a JPEG: the Orientation tag (0x0112) of the
// first image directory of the "Exif" APP1 segment. A camera stores the
// picture as its sensor saw it and names in this tag how to turn it to
// show it upright, so a portrait photo from a phone is stored on its side.
// Both the slideshow saver and vmpack read it from the file's own bytes.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int {
    ORIENTATION_UPRIGHT = 1,  // also what a file without the tag, or with a bad one, counts as
    ORIENTATION_LAST = 8,
};

// The orientation (1..8) a JPEG file's bytes record; the bytes may be only
// the start of the file (the APP1 segment comes before the frame).
// Anything that is not a well-formed tag of 1..8 counts as 1.
int JpegOrientation(const uint8_t* bytes, size_t size);

// The same, from the payload of one APP1 segment (after its length field,
// starting with "Exif\0\0").
int ExifSegmentOrientation(const uint8_t* payload, size_t size);

// How to show a picture of this orientation upright: first turn it
// clockwise by quarterTurns quarter turns, then, when mirror is set,
// mirror it left to right.
struct UprightSteps {
    int quarterTurns;  // 0..3
    bool mirror;
};
UprightSteps StepsToUpright(int orientation);

// True when the upright picture's width is the stored height.
bool OrientationSwapsSides(int orientation);

// What the saver does to show it, for listings: "upright", "turned 90
// right", "mirrored", ...
const char* OrientationText(int orientation);
