// What the photo conversion's parts share: the decoded picture each
// decoder fills, their words for a photo they refuse, and each codec's
// entry points (convert_heif.cpp, convert_webp.cpp, convert_avif.cpp,
// convert_jpeg.cpp, photo_colour.cpp). Built only with the photo
// libraries; photo_conversion.cpp joins them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/turn_pixels.h"
#include "media/photo_conversion.h"

// A decoded picture: four bytes a pixel (R, G, B, A in memory order), rows
// top-down, as stored; steps turn it upright.
struct DecodedPhoto {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    UprightSteps steps = {0, false};
    std::vector<uint8_t> icc;      // an embedded colour profile, or empty
    int primaries = 2, transfer = 2;  // the colour description's codes (2: unspecified)
    bool hasAlpha = false;
};

const char* const CANNOT_DECODE = "its picture data is damaged";
const char* const DOES_NOT_HOLD = "its structure does not hold together";

// True when a picture of that size is one the saver shows; otherwise
// false, with the problem.
bool PhotoSizeFits(uint32_t width, uint32_t height, std::string* problem);

// The sizes an HEIC's or AVIF's decoders would allocate, checked before
// they are given the file: a size property may claim less than its grid
// or its coded pictures hold.
bool IsoSizesFit(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height, std::string* problem);

// Each decoder: the photo decoded, or false with the problem. Each
// header reader: the photo's size as shown (upright), read from its
// headers, or its problem (ReadPhotoHeader's work for one kind).
bool DecodeHeif(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem);
void ReadHeifHeader(const uint8_t* bytes, size_t size, PhotoHeader* header);
bool DecodeWebp(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem);
void ReadWebpHeader(const uint8_t* bytes, size_t size, PhotoHeader* header);
bool DecodeAvif(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem);
void ReadAvifHeader(const uint8_t* bytes, size_t size, PhotoHeader* header);
bool DecodeJpeg(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem);
void ReadJpegHeader(const uint8_t* bytes, size_t size, PhotoHeader* header);

// The picture as a baseline JPEG at CONVERTED_JPEG_QUALITY.
bool EncodeJpeg(const DecodedPhoto& picture, std::vector<uint8_t>* jpeg, std::string* problem);

// Brings the pixels into sRGB from the embedded profile or, without one,
// the colour description.
void ConvertToSrgb(DecodedPhoto* picture);

// What is transparent is shown over black, as the saver shows it.
void OverBlack(DecodedPhoto* picture);
