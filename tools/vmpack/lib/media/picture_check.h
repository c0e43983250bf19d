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

#include "media/media_kinds.h"

struct PictureCheck {
    PictureFormat format = PICTURE_UNKNOWN;
    uint32_t width = 0, height = 0;
    bool sizeKnown = true;  // false: a head that ends before the picture's size in pixels
    // A JPEG's: where its first scan's coded data starts (0 where the bytes
    // checked end before it); its end-of-image marker lies past it.
    uint64_t imageDataAt = 0;
    std::string problem;    // empty when the picture is sound
};

// The format a file name's extension promises (any case), as the media
// table has it; PICTURE_UNKNOWN for a name that is not a picture's.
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

// The most scans a JPEG may come in. A progressive photo comes in about
// ten; the figure is the photo decoder's own limit, so a JPEG split into
// thousands of empty scans (each of which costs the decoder a pass over
// the whole picture) is refused before it is decoded.
const uint32_t MAX_JPEG_SCANS = 500;

// The search for a JPEG's end-of-image marker as a build reads the file in
// pieces, from the offset where its coded data starts (imageDataAt): the
// whole check makes the same search, so a JPEG too large to be checked
// whole is checked to its end while it is packed.
struct JpegEndSearch {
    uint64_t from = 0;
    bool found = false;
    bool lastWasMarker = false;  // the byte before the piece was 0xFF
    uint64_t next = 0;           // where the next piece starts
};
void SearchJpegEnd(JpegEndSearch* search, const uint8_t* piece, size_t size);
// What a JPEG cut short is refused with, after "cannot be decoded as a JPEG
// picture: ".
extern const char* const JPEG_NO_END;

// The one wording of a picture too large for the saver to show: "it is
// 40000 x 30000 pixels, larger than the slideshow shows: ...".
std::string PictureTooLargeText(uint32_t width, uint32_t height);

// Why a sound picture is too large for the saver to show (it decodes at
// most MAX_PICTURE_SIDE pixels a side and MAX_PICTURE_PIXELS in all, see
// format/picture_limits.h); empty when it fits.
std::string PictureLimitProblem(const PictureCheck& check);
