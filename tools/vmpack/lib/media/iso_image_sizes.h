// What an HEIF or AVIF file will make its decoders allocate, read from its
// boxes before any decoding: a size property (ispe) only claims a size, and
// the decoders go by other fields. For every image item this finds
//   a grid or overlay: the output size its own item data gives;
//   an HEVC item: the coded size of every sequence parameter set, in its
//     hvcC property and in its data, and its data as a walk of NAL units
//     whose lengths must add up to the data exactly;
//   an AV1 item: the largest frame of every sequence header, in its av1C
//     property and in its data, and its data as a walk of OBUs;
//   any item's ispe;
// and checks each against format/picture_limits.h. The walk is bounded by
// the file: boxes inside their parents, item data inside the file, and no
// more item data walked in all than twice the file's size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct IsoImageSizes {
    bool tooLarge = false;        // a size below does not fit the limits
    uint32_t width = 0, height = 0;  // the first size that does not fit
    std::string problem;          // plain words; empty when every size fits and the data holds together
};

// Reads the boxes of a file whose signature names an HEIF or AVIF brand.
// A file whose boxes it cannot follow gets a problem too; one without
// image items gets none (the decoder says what it lacks).
IsoImageSizes CheckIsoImageSizes(const uint8_t* bytes, size_t size);
