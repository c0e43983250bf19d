// Checks, from its bytes alone, that a picture file is one the slideshow
// saver can show: a BMP, JPEG, PNG, GIF or TIFF whose structure holds together
// (signature, a non-empty size, the blocks or chunks that carry its
// pixels, and where the format has one, its end marker; for a TIFF, its
// first directory and where its strips or tiles lie). The pixels
// themselves are not decoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum PictureFormat { PICTURE_UNKNOWN, PICTURE_BMP, PICTURE_JPEG, PICTURE_PNG, PICTURE_GIF, PICTURE_TIFF };

struct PictureCheck {
    PictureFormat format = PICTURE_UNKNOWN;
    uint32_t width = 0, height = 0;
    bool sizeKnown = true;  // false: a head that ends before the picture's size in pixels
    std::string problem;    // empty when the picture is sound
};

// The format a file name's extension promises (any case): .bmp .dib,
// .jpg .jpeg .jpe, .png, .gif, .tif .tiff; PICTURE_UNKNOWN otherwise.
PictureFormat PictureFormatOfName(const std::string& name);

// Checks the bytes as the format their signature names.
PictureCheck CheckPicture(const uint8_t* bytes, size_t size);

// The same check of a file of fileSize bytes from its first headSize
// bytes: everything the head holds is checked as CheckPicture checks it
// (the signature, the header, the size in pixels, the chunks, segments or
// blocks inside the head); what lies past the head is left to the check of
// the whole file. A head that holds the whole file gets CheckPicture.
PictureCheck CheckPictureHead(const uint8_t* head, size_t headSize, uint64_t fileSize);

const char* PictureFormatName(PictureFormat format);

// The CRC-32 that PNG chunks carry.
uint32_t PngCrc(const uint8_t* bytes, size_t size, uint32_t crc = 0);

// Why a sound picture is too large for the saver to show (it decodes at
// most MAX_PICTURE_SIDE pixels a side and MAX_PICTURE_PIXELS in all, see
// format/picture_limits.h); empty when it fits.
std::string PictureLimitProblem(const PictureCheck& check);
