// The photo conversion's entry: which kind a photo is (by its bytes and by
// its name), the words the listing says of it, and the one path every
// photo takes: decoded by its kind's codec (media/convert_*.cpp), brought
// into sRGB and over black (media/photo_colour.cpp), shrunk to the box,
// turned upright and written as a JPEG.
#include "media/photo_conversion.h"

#include <cstring>

#include "common/turn_pixels.h"
#include "format/picture_limits.h"
#include "media/iso_image_sizes.h"
#include "media/picture_check.h"

#include "media/media_kinds.h"
#ifdef VM_PHOTO_LIBRARIES
#include "media/photo_codecs.h"
#endif

namespace {

// An ISO ftyp box holds its size, its type, the major brand at byte 8, a minor version at 12, and
// compatible brands in four-byte steps from 16. A brand counts if it is the major brand or any one
// of the compatible ones.
bool HasBrand(const uint8_t* box, size_t boxSize, const char* brand)
{
    // The major brand, then the compatible ones after the minor version.
    if (std::memcmp(box + 8, brand, 4) == 0)
        return true;
    // The walk stops where a whole brand no longer fits. A 22-byte box reads only the brand at 16,
    // and its last two bytes are ignored. The caller keeps boxSize at least 16 and within the
    // bytes.
    for (size_t at = 16; at + 4 <= boxSize; at += 4)
        if (std::memcmp(box + at, brand, 4) == 0)
            return true;
    return false;
}

PhotoKind IsoMediaKind(const uint8_t* bytes, size_t size)
{
    // The ftyp box must open the file and be long enough to hold the major brand and the minor
    // version.
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0)
        return PHOTO_OTHER;
    // The box size is big-endian and counts the size and type fields themselves.
    uint32_t boxSize = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    // A size past the buffer would read outside it. A size below 16 cannot hold the brands. The
    // 4096 cap bounds the brand walk.
    if (boxSize < 16 || boxSize > size || boxSize > 4096)
        return PHOTO_OTHER;
    // AVIF brands are tried before the HEIF list, so a file that names both avif and mif1 counts
    // as AVIF.
    if (HasBrand(bytes, boxSize, "avif") || HasBrand(bytes, boxSize, "avis"))
        return PHOTO_AVIF;
    static const char* const heifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    for (const char* brand : heifBrands)
        if (HasBrand(bytes, boxSize, brand))
            return PHOTO_HEIF;
    return PHOTO_OTHER;
}

std::string SizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// The kind is judged only by leading bytes, never by the name: first the JPEG start marker
// followed by another 0xFF, then RIFF with WEBP at offset 8, and last the ISO ftyp brands.
PhotoKind PhotoKindOf(const uint8_t* bytes, size_t size)
{
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PHOTO_JPEG;
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return PHOTO_WEBP;
    return IsoMediaKind(bytes, size);
}

// A kind comes back only for a media table entry marked as a converted photo. A name the saver
// shows as it is, or a name with no entry, gives PHOTO_OTHER.
PhotoKind ConvertedKindOfName(const std::string& name)
{
    const MediaExtension* entry = MediaExtensionOfName(name);
    return entry && entry->kind == MEDIA_CONVERTED_PHOTO ? entry->photo : PHOTO_OTHER;
}

const char* PhotoKindName(PhotoKind kind)
{
    switch (kind) {
    case PHOTO_JPEG: return "JPEG";
    case PHOTO_HEIF: return "HEIC";
    case PHOTO_WEBP: return "WebP";
    case PHOTO_AVIF: return "AVIF";
    // PHOTO_OTHER, and any value not listed, read as the generic word.
    default: return "picture";
    }
}

// A HEIC shrunk from upright 8000x6000 to 3840x2880 gives "converted from HEIC, shrunk from
// 8000x6000 to 3840x2880". A JPEG kept at its own size gives an empty note.
std::string ConversionNote(const ConvertedPhoto& converted)
{
    std::string note;
    if (converted.from != PHOTO_JPEG)
        note = std::string("converted from ") + PhotoKindName(converted.from);
    // The comma separator is added only when a "converted from" part already stands before it.
    if (converted.width != converted.fromWidth || converted.height != converted.fromHeight)
        note += (note.empty() ? "shrunk from " : ", shrunk from ") + SizeText(converted.fromWidth, converted.fromHeight) +
                " to " + SizeText(converted.width, converted.height);
    return note;
}

namespace {

// This is one process-wide hook, set through SetDecoderMessageCatcher. While it is null, decoding
// calls nothing.
void (*decoderMessageCatcher)(bool decoding) = nullptr;

}  // namespace

void SetDecoderMessageCatcher(void (*catcher)(bool decoding))
{
    decoderMessageCatcher = catcher;
}

#ifndef VM_PHOTO_LIBRARIES

// In this build every entry point below reports the same problem. ReadPhotoHeader still sniffs the
// kind, so callers can name the photo.
bool PhotoConversionBuilt()
{
    return false;
}

PhotoHeader ReadPhotoHeader(const uint8_t* bytes, size_t size)
{
    PhotoHeader header;
    header.kind = PhotoKindOf(bytes, size);
    header.problem = "this build of vmpack converts no photos";
    return header;
}

bool ConvertPhoto(const uint8_t*, size_t, FitBox, ConvertedPhoto*, std::string* problem)
{
    *problem = "this build of vmpack converts no photos";
    return false;
}

bool PhotoDecodes(const uint8_t*, size_t, std::string* problem)
{
    *problem = "this build of vmpack converts no photos";
    return false;
}

#else

bool PhotoSizeFits(uint32_t width, uint32_t height, std::string* problem)
{
    // PictureSizeFits decides the limit. A zero side is named as having no pixels rather than as
    // being too large.
    if (PictureSizeFits(width, height))
        return true;
    *problem = width == 0 || height == 0 ? "the picture has no pixels" : PictureTooLargeText(width, height);
    return false;
}

// This passes when the ISO size check finds nothing. When the only problem is size, the claimed
// sides are handed back and judged against the saver's own limit, so a photo the ISO check calls
// too large can still pass. Any other problem is passed on as a failure.
bool IsoSizesFit(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height, std::string* problem)
{
    const IsoImageSizes sizes = CheckIsoImageSizes(bytes, size);
    if (sizes.problem.empty())
        return true;
    if (sizes.tooLarge) {
        *width = sizes.width;
        *height = sizes.height;
        return PhotoSizeFits(sizes.width, sizes.height, problem);
    }
    *problem = sizes.problem;
    return false;
}

namespace {

// The sniffed kind picks the decoder. PHOTO_OTHER gets its problem without any decoder being
// called.
bool DecodeKind(PhotoKind kind, const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    switch (kind) {
    case PHOTO_HEIF: return DecodeHeif(bytes, size, out, problem);
    case PHOTO_WEBP: return DecodeWebp(bytes, size, out, problem);
    case PHOTO_AVIF: return DecodeAvif(bytes, size, out, problem);
    case PHOTO_JPEG: return DecodeJpeg(bytes, size, out, problem);
    default: *problem = "not a HEIC, WebP, AVIF or JPEG photo"; return false;
    }
}

// While the decoders read a photo, what they write is caught.
struct DecoderMessagesCaught {
    // Construction tells the catcher that decoding begins and the destructor tells it that
    // decoding ends. The closing call therefore comes even when a decoder fails and returns early.
    DecoderMessagesCaught()
    {
        if (decoderMessageCatcher)
            decoderMessageCatcher(true);
    }
    ~DecoderMessagesCaught()
    {
        if (decoderMessageCatcher)
            decoderMessageCatcher(false);
    }
};

bool Decode(PhotoKind kind, const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    // The guard is held across the whole dispatch, so every decoder call falls between the two
    // catcher calls.
    DecoderMessagesCaught caught;
    return DecodeKind(kind, bytes, size, out, problem);
}

}  // namespace

bool PhotoConversionBuilt()
{
    return true;
}

PhotoHeader ReadPhotoHeader(const uint8_t* bytes, size_t size)
{
    PhotoHeader header;
    header.kind = PhotoKindOf(bytes, size);
    // Header readers call into the same libraries, so their output is caught too.
    DecoderMessagesCaught caught;
    switch (header.kind) {
    case PHOTO_HEIF: ReadHeifHeader(bytes, size, &header); break;
    case PHOTO_WEBP: ReadWebpHeader(bytes, size, &header); break;
    case PHOTO_AVIF: ReadAvifHeader(bytes, size, &header); break;
    case PHOTO_JPEG: ReadJpegHeader(bytes, size, &header); break;
    default:
        header.problem = "not a HEIC, WebP, AVIF or JPEG photo";
    }
    return header;
}

bool PhotoDecodes(const uint8_t* bytes, size_t size, std::string* problem)
{
    // The decoded pixels are only there to prove the photo decodes. They are dropped when this
    // returns.
    DecodedPhoto picture;
    // The problem is cleared first, so a success never leaves earlier text behind.
    problem->clear();
    return Decode(PhotoKindOf(bytes, size), bytes, size, &picture, problem);
}

bool ConvertPhoto(const uint8_t* bytes, size_t size, FitBox box, ConvertedPhoto* converted, std::string* problem)
{
    DecodedPhoto picture;
    const PhotoKind kind = PhotoKindOf(bytes, size);
    problem->clear();
    if (!Decode(kind, bytes, size, &picture, problem))
        return false;
    // Colour is converted first, then transparency is put over black, so the shrink averages final
    // sRGB pixels.
    ConvertToSrgb(&picture);
    OverBlack(&picture);
    // Shrunk as stored, before the turn, so the turn moves the fewer pixels.
    const bool swaps = picture.steps.quarterTurns % 2 == 1;
    const uint32_t uprightWidth = swaps ? picture.height : picture.width;
    const uint32_t uprightHeight = swaps ? picture.width : picture.height;
    uint32_t width = uprightWidth, height = uprightHeight;
    SizeInsideBox(uprightWidth, uprightHeight, box, &width, &height);
    // Pixels are touched only when the fit changed a side. A photo already inside the box keeps
    // its decoded pixels.
    if (width != uprightWidth || height != uprightHeight) {
        const uint32_t storedWidth = swaps ? height : width, storedHeight = swaps ? width : height;
        picture.pixels = ShrinkByAreaAverage(picture.pixels, picture.width, picture.height, storedWidth, storedHeight);
        picture.width = storedWidth;
        picture.height = storedHeight;
    }
    if (picture.steps.quarterTurns != 0 || picture.steps.mirror) {
        // TurnPixels takes int sides and hands back the turned sides, which are swapped for odd
        // turns.
        int w = int(picture.width), h = int(picture.height);
        picture.pixels = TurnPixels(picture.pixels, &w, &h, picture.steps);
        picture.width = uint32_t(w);
        picture.height = uint32_t(h);
    }
    // The kind and sizes are filled in only after the encoder succeeds.
    if (!EncodeJpeg(picture, &converted->jpeg, problem))
        return false;
    converted->from = kind;
    // fromWidth and fromHeight are the upright sides before shrinking, which is what
    // ConversionNote compares with the JPEG's sides.
    converted->fromWidth = uprightWidth;
    converted->fromHeight = uprightHeight;
    converted->width = picture.width;
    converted->height = picture.height;
    return true;
}

#endif
