// AVIF photos read with libavif (and dav1d for their AV1 pictures): their
// size from the headers, and their pixels decoded.
#include "media/photo_codecs.h"

#include "format/picture_limits.h"

#include <avif/avif.h>

namespace {

// Owns one libavif decoder for the length of a call, and the destructor frees it, so every early
// return in DecodeAvif or ReadAvifHeader leaves nothing behind. tooLargeWidth and tooLargeHeight
// are handed to IsoSizesFit and start at 0, which ReadAvifHeader reads as no claimed size.
struct AvifDecoder {
    avifDecoder* decoder = avifDecoderCreate();
    uint32_t tooLargeWidth = 0, tooLargeHeight = 0;  // what the boxes claim, when too large
    ~AvifDecoder()
    {
        if (decoder)
            avifDecoderDestroy(decoder);
    }
};

// Maps the image's irot and imir properties onto UprightSteps. Example: irot angle 1 gives (4 - 1)
// & 3 = 3 quarter turns; an imir of mode 0 then adds 2, giving (3 + 2) & 3 = 1, with mirror set.
UprightSteps AvifSteps(const avifImage* image)
{
    UprightSteps steps = {0, false};
    if (image->transformFlags & AVIF_TRANSFORM_IROT)
        steps.quarterTurns = (4 - (image->irot.angle & 3)) & 3;  // irot turns anticlockwise
    if (image->transformFlags & AVIF_TRANSFORM_IMIR) {
        steps.mirror = true;
        if (image->imir.mode == 0)  // top and bottom exchanged: a half turn and a mirror left to right
            steps.quarterTurns = (steps.quarterTurns + 2) & 3;
    }
    return steps;
}

bool OpenAvif(const uint8_t* bytes, size_t size, AvifDecoder* avif, std::string* problem)
{
    if (avif->decoder == nullptr) {
        *problem = "not enough memory to read it";
        return false;
    }
    // The raw boxes are checked before libavif parses anything, and avif's two fields are passed
    // in for the sizes the boxes claim.
    if (!IsoSizesFit(bytes, size, &avif->tooLargeWidth, &avif->tooLargeHeight, problem))
        return false;
    // One thread, and libavif's own limits are set from the same picture limits as the rest of the
    // tool. XMP is ignored because nothing in this file reads it.
    avif->decoder->maxThreads = 1;
    avif->decoder->imageSizeLimit = MAX_PICTURE_PIXELS;
    avif->decoder->imageDimensionLimit = MAX_PICTURE_SIDE;
    avif->decoder->ignoreXMP = AVIF_TRUE;
    avifResult r = avifDecoderSetIOMemory(avif->decoder, bytes, size);
    if (r == AVIF_RESULT_OK)
        r = avifDecoderParse(avif->decoder);
    if (r != AVIF_RESULT_OK) {
        *problem = DOES_NOT_HOLD;
        return false;
    }
    // Parsing gives decoder->image its size from the headers; the pixels come only from
    // avifDecoderNextImage.
    return PhotoSizeFits(avif->decoder->image->width, avif->decoder->image->height, problem);
}

}  // namespace

bool DecodeAvif(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    AvifDecoder avif;
    if (!OpenAvif(bytes, size, &avif, problem))
        return false;
    avifResult r = avifDecoderNextImage(avif.decoder);
    if (r != AVIF_RESULT_OK) {
        *problem = CANNOT_DECODE;
        return false;
    }
    const avifImage* image = avif.decoder->image;
    // The size is checked again on the decoded image before any buffer is sized from it.
    if (!PhotoSizeFits(image->width, image->height, problem))
        return false;
    out->width = image->width;
    out->height = image->height;
    // One four-byte element per pixel, as the rowBytes of width * 4 assumes; libavif writes 8-bit
    // RGBA straight into it with no gap between rows.
    out->pixels.resize(size_t(out->width) * out->height);
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = reinterpret_cast<uint8_t*>(out->pixels.data());
    rgb.rowBytes = out->width * 4;
    if (avifImageYUVToRGB(image, &rgb) != AVIF_RESULT_OK) {
        *problem = CANNOT_DECODE;
        return false;
    }
    out->hasAlpha = image->alphaPlane != nullptr;
    out->steps = AvifSteps(image);
    // A colour profile is kept only up to 4u << 20 = 4194304 bytes; a larger one is dropped and
    // the photo still decodes.
    if (image->icc.size > 0 && image->icc.size <= (4u << 20))
        out->icc.assign(image->icc.data, image->icc.data + image->icc.size);
    out->primaries = image->colorPrimaries;
    out->transfer = image->transferCharacteristics;
    return true;
}

void ReadAvifHeader(const uint8_t* bytes, size_t size, PhotoHeader* header)
{
    AvifDecoder avif;
    if (!OpenAvif(bytes, size, &avif, &header->problem)) {
        // tooLarge is set when the box check reported a claimed width, or when libavif parsed a
        // nonzero size that PictureSizeFits refuses. Any other failure leaves only the problem
        // text.
        header->tooLarge = avif.tooLargeWidth != 0 ||
                           (avif.decoder && avif.decoder->image && avif.decoder->image->width != 0 &&
                            !PictureSizeFits(avif.decoder->image->width, avif.decoder->image->height));
    } else {
        // An odd number of quarter turns stands the photo on its side, so the header gives the
        // upright size. Example: 4000 by 3000 with irot angle 1 is reported as 3000 by 4000.
        bool swaps = AvifSteps(avif.decoder->image).quarterTurns % 2 == 1;
        header->width = swaps ? avif.decoder->image->height : avif.decoder->image->width;
        header->height = swaps ? avif.decoder->image->width : avif.decoder->image->height;
    }
}
