// Photos the slideshow saver cannot show as they are, made into pictures it
// can: HEIC/HEIF, WebP and AVIF photos, and any photo larger than the
// author's screen box, become baseline JPEGs, upright (the turn the file
// records is done to the pixels, so the JPEG carries no Exif orientation),
// in sRGB, and no larger than the box. The decoders and the JPEG encoder
// are the photo libraries' own; this only joins them.
//
// A build without those libraries (PhotoConversionBuilt() false) converts
// nothing: such photos stay files the slideshow cannot use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "media/media_kinds.h"
#include "media/picture_shrink.h"

// The JPEG quality converted photos are written at (see the README).
enum : int { CONVERTED_JPEG_QUALITY = 90 };

// The largest photo file converted: the decoders hold it whole, and no
// picture the saver shows (format/picture_limits.h) needs more bytes than
// its pixels do uncompressed.
const uint64_t MAX_CONVERTED_FILE = 256u << 20;

bool PhotoConversionBuilt();

// The kind the file's first bytes name: a JPEG, an ISO base media file of
// an HEIF or AVIF brand, a RIFF WEBP file; PHOTO_OTHER for anything else.
PhotoKind PhotoKindOf(const uint8_t* bytes, size_t size);

// The kind a file name's extension promises (any case), as the media
// table's converted photos have it; PHOTO_OTHER for any other.
PhotoKind ConvertedKindOfName(const std::string& name);

// "HEIC", "WebP", "AVIF", "JPEG".
const char* PhotoKindName(PhotoKind kind);

// A photo's size as it is shown (upright), read from its headers without
// decoding its pixels; problem is empty when the headers hold together and
// the picture is no larger than the saver shows. For an HEIC or AVIF the
// sizes its decoders would allocate are checked too (iso_image_sizes.h),
// and for a WebP that its chunks lie inside the file.
struct PhotoHeader {
    PhotoKind kind = PHOTO_OTHER;
    uint32_t width = 0, height = 0;
    std::string problem;
    bool tooLarge = false;  // the problem is that it is larger than the saver shows
};
PhotoHeader ReadPhotoHeader(const uint8_t* bytes, size_t size);

// The photo as a JPEG: decoded (refused before decoding when its headers
// claim more pixels than the saver shows), turned upright, its colours
// converted to sRGB, anything transparent shown over black, shrunk to fit
// the box when it is larger, and encoded at CONVERTED_JPEG_QUALITY. The
// same bytes in give the same bytes out on every build. False, with the
// problem in plain words, for a file the decoders refuse.
struct ConvertedPhoto {
    std::vector<uint8_t> jpeg;
    PhotoKind from = PHOTO_OTHER;
    uint32_t fromWidth = 0, fromHeight = 0;  // upright, as decoded
    uint32_t width = 0, height = 0;          // of the JPEG
};
bool ConvertPhoto(const uint8_t* bytes, size_t size, FitBox box, ConvertedPhoto* converted, std::string* problem);

// Whether the photo decodes: ConvertPhoto's decoding alone, its pixels let
// go. A plan that leaves out unusable files decodes each photo the build
// will convert, so damage that only the decoder finds leaves that photo
// out rather than stopping the build.
bool PhotoDecodes(const uint8_t* bytes, size_t size, std::string* problem);

// libheif and dav1d write their own messages to standard error, and the
// versions linked offer no callback for them. A front end with a console
// sets a catcher: it is called with true before a photo is decoded and
// with false after, so it can say what they wrote in its own words. None
// by default.
void SetDecoderMessageCatcher(void (*catcher)(bool decoding));

// What the build's listing says of a converted photo: "converted from
// HEIC", "shrunk from 8000x6000 to 3840x2880", or both.
std::string ConversionNote(const ConvertedPhoto& converted);
