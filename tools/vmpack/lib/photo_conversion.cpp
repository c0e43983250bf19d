/*
 * Identifies a photo's kind from its first bytes, reports its upright size or the reason it cannot
 * be read, and re-encodes HEIC, WebP, AVIF or JPEG photos as a JPEG. Without VM_PHOTO_LIBRARIES,
 * the public calls still identify the kind but say that nothing converts. With the libraries,
 * Decode sends the bytes to one decoder per kind, and each fills a Decoded with RGBA pixels as
 * stored, the steps that turn it upright, and its colour information. Each decoder checks the
 * claimed sizes against the picture limits before any pixel buffer is allocated. ConvertPhoto then
 * brings the colours into sRGB, lays transparency over black, shrinks the picture to fit the box,
 * turns it upright and encodes it. The catcher given to SetDecoderMessageCatcher is shared by the
 * whole file and brackets every decode with true and then false.
 */
#include "photo_conversion.h"

#include <cstring>

#include "common/turn_pixels.h"
#include "format/exif_orientation.h"
#include "format/picture_limits.h"
#include "iso_image_sizes.h"
#include "picture_check.h"

#ifdef VM_PHOTO_LIBRARIES
#include <avif/avif.h>
#include <lcms2.h>
#include <libheif/heif.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/demux.h>
#endif

namespace {

// Reads an ISO media ftyp box: the major brand is at offset 8, the minor version at 12 to 15, and
// the compatible brands follow from 16 in steps of four. The caller guarantees 16 <= boxSize <=
// size. For example, boxSize 24 checks the brands at 16 and 20.
bool HasBrand(const uint8_t* box, size_t boxSize, const char* brand)
{
    // The major brand, then the compatible ones after the minor version.
    if (std::memcmp(box + 8, brand, 4) == 0)
        return true;
    for (size_t at = 16; at + 4 <= boxSize; at += 4)
        if (std::memcmp(box + at, brand, 4) == 0)
            return true;
    return false;
}

PhotoKind IsoMediaKind(const uint8_t* bytes, size_t size)
{
    // Sixteen bytes cover the size field, the "ftyp" type, the major brand and the minor version,
    // which are everything HasBrand reads before the compatible list.
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0)
        return PHOTO_OTHER;
    // The box size is stored big-endian in the first four bytes.
    uint32_t boxSize = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    // The box must lie inside the file, and the 4096 cap bounds how many brands are scanned.
    if (boxSize < 16 || boxSize > size || boxSize > 4096)
        return PHOTO_OTHER;
    // AVIF is tested first, so a box listing both "avif" and "mif1" counts as AVIF and not HEIF.
    if (HasBrand(bytes, boxSize, "avif") || HasBrand(bytes, boxSize, "avis"))
        return PHOTO_AVIF;
    static const char* const heifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    for (const char* brand : heifBrands)
        if (HasBrand(bytes, boxSize, brand))
            return PHOTO_HEIF;
    return PHOTO_OTHER;
}

// Returns the text after the last dot, but only when that dot comes after the last slash or
// backslash. "dir.x/photo" gives an empty result, and "IMG.HEIC" gives "heic". Only ASCII capitals
// are lowered, and a name ending in a dot gives an empty string.
std::string LowerExtension(const std::string& name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Formats a size such as 4032 by 3024 as "4032x3024".
std::string SizeText(uint32_t width, uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

// A JPEG starts with the FF D8 start marker followed by another marker's FF. A WebP is a RIFF file
// whose form type at offset 8 is "WEBP". Everything else goes to the ftyp brand check.
PhotoKind PhotoKindOf(const uint8_t* bytes, size_t size)
{
    if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return PHOTO_JPEG;
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0)
        return PHOTO_WEBP;
    return IsoMediaKind(bytes, size);
}

// Goes by the extension alone and never reads the bytes, so a ".jpg" name, an unknown name or a
// name without an extension gives PHOTO_OTHER.
PhotoKind ConvertedKindOfName(const std::string& name)
{
    const std::string ext = LowerExtension(name);
    if (ext == "heic" || ext == "heif" || ext == "hif")
        return PHOTO_HEIF;
    if (ext == "webp")
        return PHOTO_WEBP;
    if (ext == "avif")
        return PHOTO_AVIF;
    return PHOTO_OTHER;
}

const char* PhotoKindName(PhotoKind kind)
{
    switch (kind) {
    case PHOTO_JPEG: return "JPEG";
    // Every HEIF brand is reported under the HEIC name.
    case PHOTO_HEIF: return "HEIC";
    case PHOTO_WEBP: return "WebP";
    case PHOTO_AVIF: return "AVIF";
    default: return "picture";
    }
}

// Puts together a note for a converted photo. HEIF shrunk from 4032x3024 to 1600x1200 gives
// "converted from HEIC, shrunk from 4032x3024 to 1600x1200". A JPEG kept at its own size gives an
// empty note.
std::string ConversionNote(const ConvertedPhoto& converted)
{
    std::string note;
    if (converted.from != PHOTO_JPEG)
        note = std::string("converted from ") + PhotoKindName(converted.from);
    if (converted.width != converted.fromWidth || converted.height != converted.fromHeight)
        note += (note.empty() ? "shrunk from " : ", shrunk from ") + SizeText(converted.fromWidth, converted.fromHeight) +
                " to " + SizeText(converted.width, converted.height);
    return note;
}

namespace {

// Null until SetDecoderMessageCatcher is called. Only DecoderMessagesCaught calls it, and only
// when it is set.
void (*decoderMessageCatcher)(bool decoding) = nullptr;

}  // namespace

void SetDecoderMessageCatcher(void (*catcher)(bool decoding))
{
    decoderMessageCatcher = catcher;
}

#ifndef VM_PHOTO_LIBRARIES

bool PhotoConversionBuilt()
{
    return false;
}

// The kind is still identified, so the caller can name the photo even though there is no size to
// report.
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

namespace {

// A decoded picture: four bytes a pixel (R, G, B, A in memory order), rows
// top-down, as stored; steps turn it upright.
struct Decoded {
    // Each uint32_t holds one pixel's four bytes in R, G, B, A memory order. EncodeJpeg and the
    // colour transform read the same layout.
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    UprightSteps steps = {0, false};
    std::vector<uint8_t> icc;      // an embedded colour profile, or empty
    // With both codes left at 2, ProfileOfDescription returns null and no colour conversion
    // happens. Decoders that find a colour description overwrite these codes.
    int primaries = 2, transfer = 2;  // the colour description's codes (2: unspecified)
    bool hasAlpha = false;
};

const char* const CANNOT_DECODE = "its picture data is damaged";
const char* const DOES_NOT_HOLD = "its structure does not hold together";

// A zero side gets its own message. Any other size that is out of limits gets the text from
// PictureTooLargeText.
bool Fits(uint32_t width, uint32_t height, std::string* problem)
{
    if (PictureSizeFits(width, height))
        return true;
    *problem = width == 0 || height == 0 ? "the picture has no pixels" : PictureTooLargeText(width, height);
    return false;
}

// The sizes an HEIC's or AVIF's decoders would allocate, checked before
// they are given the file: a size property may claim less than its grid
// or its coded pictures hold.
bool IsoSizesFit(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height, std::string* problem)
{
    // An empty problem means the boxes are consistent. When a claimed size is too large, that size
    // is returned through width and height so ReadPhotoHeader can flag it, and Fits writes the
    // message. Any other problem is passed on word for word.
    const IsoImageSizes sizes = CheckIsoImageSizes(bytes, size);
    if (sizes.problem.empty())
        return true;
    if (sizes.tooLarge) {
        *width = sizes.width;
        *height = sizes.height;
        return Fits(sizes.width, sizes.height, problem);
    }
    *problem = sizes.problem;
    return false;
}

// --- HEIF (libheif, with libde265 for its HEVC pictures) ---

struct HeifContext {
    // The context is allocated at construction and may be null, which OpenHeif checks. The
    // destructor releases in reverse order: image, then handle, then context.
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifContext()
    {
        if (image)
            heif_image_release(image);
        if (handle)
            heif_image_handle_release(handle);
        heif_context_free(context);
    }
};

// width and height receive whatever sizes were learned, even when the call fails, so
// ReadPhotoHeader can tell a picture that is too large from a damaged one.
bool OpenHeif(const uint8_t* bytes, size_t size, HeifContext* heif, uint32_t* width, uint32_t* height,
              std::string* problem)
{
    if (heif->context == nullptr) {
        *problem = "not enough memory to read it";
        return false;
    }
    if (!IsoSizesFit(bytes, size, width, height, problem))
        return false;
    // This libheif takes a limit on sides only (its check refuses a side
    // equal to it); the limit on pixels is the check above.
    heif_context_set_maximum_image_size_limit(heif->context, int(MAX_PICTURE_SIDE) + 1);
    // Zero disables libheif's worker threads, so decoding stays on the calling thread.
    heif_context_set_max_decoding_threads(heif->context, 0);
    // The bytes are not copied, so they must outlive heif->context. The caller's HeifContext lives
    // in the same scope as the caller's buffer, which keeps this true.
    heif_error e = heif_context_read_from_memory_without_copy(heif->context, bytes, size, nullptr);
    if (e.code == heif_error_Ok)
        e = heif_context_get_primary_image_handle(heif->context, &heif->handle);
    if (e.code != heif_error_Ok) {
        *problem = DOES_NOT_HOLD;
        return false;
    }
    // The size once the file's own turns are done, as libheif decodes it.
    int w = heif_image_handle_get_width(heif->handle), h = heif_image_handle_get_height(heif->handle);
    *width = w > 0 ? static_cast<uint32_t>(w) : 0;
    *height = h > 0 ? static_cast<uint32_t>(h) : 0;
    return Fits(*width, *height, problem);
}

bool DecodeHeif(const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
{
    HeifContext heif;
    if (!OpenHeif(bytes, size, &heif, &out->width, &out->height, problem))
        return false;
    heif_decoding_options* options = heif_decoding_options_alloc();
    // Forcing 8 bits keeps the interleaved plane at four bytes per pixel, which the stride check
    // and the row copy below rely on.
    options->convert_hdr_to_8bit = 1;
    heif_error e = heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                     options);
    heif_decoding_options_free(options);
    if (e.code != heif_error_Ok) {
        *problem = CANNOT_DECODE;
        return false;
    }
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
    int w = heif_image_get_width(heif.image, heif_channel_interleaved);
    int h = heif_image_get_height(heif.image, heif_channel_interleaved);
    // Fits may already have written a precise message. The generic one is used only when problem
    // is still empty, which is why the public callers clear it first.
    if (plane == nullptr || w <= 0 || h <= 0 || !Fits(uint32_t(w), uint32_t(h), problem) || stride < w * 4) {
        if (problem->empty())
            *problem = CANNOT_DECODE;
        return false;
    }
    out->width = uint32_t(w);
    out->height = uint32_t(h);
    // The copy goes row by row because libheif's stride can be wider than w * 4 when rows are
    // padded.
    out->pixels.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pixels.data() + size_t(y) * w, plane + size_t(y) * stride, size_t(w) * 4);
    out->hasAlpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    size_t iccSize = heif_image_handle_get_raw_color_profile_size(heif.handle);
    // Embedded profiles over 4 MiB (4u << 20) are ignored, which leaves the picture without an ICC
    // profile.
    if (iccSize > 0 && iccSize <= (4u << 20)) {
        out->icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(heif.handle, out->icc.data()).code != heif_error_Ok)
            out->icc.clear();
    }
    heif_color_profile_nclx* nclx = nullptr;
    // The colour description is read only when the file has one. Otherwise the "unspecified"
    // defaults stay.
    if (heif_image_handle_get_nclx_color_profile(heif.handle, &nclx).code == heif_error_Ok && nclx) {
        out->primaries = nclx->color_primaries;
        out->transfer = nclx->transfer_characteristics;
        heif_nclx_color_profile_free(nclx);
    }
    return true;
}

// --- WebP (libwebp) ---

int WebpExifOrientation(const uint8_t* bytes, size_t size, std::vector<uint8_t>* icc)
{
    // Returns the orientation and, as a side effect, fills icc from the ICCP chunk. If demuxing
    // fails, the result is upright and icc is left untouched.
    WebPData data = {bytes, size};
    WebPDemuxer* demux = WebPDemux(&data);
    if (demux == nullptr)
        return ORIENTATION_UPRIGHT;
    int orientation = ORIENTATION_UPRIGHT;
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        icc->assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    if (WebPDemuxGetChunk(demux, "EXIF", 1, &chunk)) {
        // The chunk holds the TIFF structure, with or without the "Exif"
        // header an APP1 segment starts with.
        std::vector<uint8_t> payload;
        // Chunks that lack the six-byte "Exif\0\0" prefix get it added, so ExifSegmentOrientation
        // always sees the layout of a JPEG APP1 payload.
        if (chunk.chunk.size < 6 || std::memcmp(chunk.chunk.bytes, "Exif\0\0", 6) != 0)
            payload.assign(reinterpret_cast<const uint8_t*>("Exif\0\0"), reinterpret_cast<const uint8_t*>("Exif\0\0") + 6);
        payload.insert(payload.end(), chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
        orientation = ExifSegmentOrientation(payload.data(), payload.size());
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return orientation;
}

// The RIFF chunks of a WebP lie inside the file: the decoder reads a
// half-copied file's headers without a word and fails only on its pixels.
bool WebpChunksFit(const uint8_t* bytes, size_t size)
{
    // RIFF sizes are little-endian.
    auto le32 = [bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // The RIFF size at offset 4 counts the bytes after the first eight, so the file must hold at
    // least that size plus 8. The sum is done in 64 bits so a size near 2^32 cannot wrap.
    if (size < 12 || uint64_t(le32(4)) + 8 > size)
        return false;
    const size_t end = size_t(le32(4)) + 8;
    size_t at = 12;
    // Each chunk is an 8-byte header, its data, and one pad byte when the length is odd. For
    // example, if the RIFF size is 30, end is 38, and a chunk of length 17 at offset 12 moves on
    // to 12 + 8 + 17 + 1 = 38, which ends the walk.
    while (at < end) {
        if (end - at < 8)
            return false;
        const uint64_t length = le32(at + 4);
        // Written as end - at - 8 so nothing can overflow. The check above guarantees at least 8
        // bytes remain.
        if (length > end - at - 8)
            return false;
        at += 8 + size_t(length) + (length & 1);
    }
    return true;
}

// The checks run in a fixed order: readable headers, chunks within the file, no animation, then
// size limits. features is filled before the later checks fail, so ReadPhotoHeader can judge
// tooLarge from it.
bool WebpHeader(const uint8_t* bytes, size_t size, WebPBitstreamFeatures* features, std::string* problem)
{
    if (WebPGetFeatures(bytes, size, features) != VP8_STATUS_OK) {
        *problem = DOES_NOT_HOLD;
        return false;
    }
    if (!WebpChunksFit(bytes, size)) {
        *problem = "it ends before its picture data does (cut short?)";
        return false;
    }
    if (features->has_animation) {
        *problem = "an animated WebP; save the frame to show as a JPEG";
        return false;
    }
    return Fits(uint32_t(features->width), uint32_t(features->height), problem);
}

bool DecodeWebp(const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
{
    WebPBitstreamFeatures features;
    if (!WebpHeader(bytes, size, &features, problem))
        return false;
    out->width = uint32_t(features.width);
    out->height = uint32_t(features.height);
    out->pixels.resize(size_t(out->width) * out->height);
    const size_t bytesOut = out->pixels.size() * 4;
    // The output is tightly packed, with a stride of width * 4 into a buffer of width * height * 4
    // bytes.
    if (WebPDecodeRGBAInto(bytes, size, reinterpret_cast<uint8_t*>(out->pixels.data()), bytesOut,
                           int(out->width) * 4) == nullptr) {
        *problem = CANNOT_DECODE;
        return false;
    }
    out->hasAlpha = features.has_alpha != 0;
    // WebP pixels are decoded as stored, so any EXIF orientation becomes steps to apply later. The
    // embedded profile is collected in the same pass.
    out->steps = StepsToUpright(WebpExifOrientation(bytes, size, &out->icc));
    return true;
}

// --- AVIF (libavif, with dav1d for its AV1 pictures) ---

struct AvifDecoder {
    avifDecoder* decoder = avifDecoderCreate();
    // Set by IsoSizesFit only when the boxes claim a size beyond the limits. ReadPhotoHeader reads
    // these to flag tooLarge.
    uint32_t tooLargeWidth = 0, tooLargeHeight = 0;  // what the boxes claim, when too large
    ~AvifDecoder()
    {
        if (decoder)
            avifDecoderDestroy(decoder);
    }
};

// irot gives anticlockwise quarter turns and UprightSteps counts the other way, so an angle of 1
// becomes 3. With imir mode 0 as well, 3 + 2 wraps to 1.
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
    if (!IsoSizesFit(bytes, size, &avif->tooLargeWidth, &avif->tooLargeHeight, problem))
        return false;
    // One thread keeps decoding on a single thread. libavif's own limits repeat the picture limits
    // as a second guard. XMP is never read.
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
    // After parsing, decoder->image carries the header's sizes but no pixels yet.
    return Fits(avif->decoder->image->width, avif->decoder->image->height, problem);
}

bool DecodeAvif(const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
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
    // Checked again on the decoded frame, whose sizes can differ from the parsed header's.
    if (!Fits(image->width, image->height, problem))
        return false;
    out->width = image->width;
    out->height = image->height;
    out->pixels.resize(size_t(out->width) * out->height);
    avifRGBImage rgb;
    // Starts from the image's own defaults, then asks for 8-bit RGBA written straight into out's
    // buffer at width * 4 bytes per row. libavif converts from the stored bit depth.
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
    if (image->icc.size > 0 && image->icc.size <= (4u << 20))
        out->icc.assign(image->icc.data, image->icc.data + image->icc.size);
    // AVIF always carries these codes, so they are copied without a presence check, unlike HEIF.
    out->primaries = image->colorPrimaries;
    out->transfer = image->transferCharacteristics;
    return true;
}

// --- JPEG (libjpeg-turbo) ---

struct TurboHandle {
    // Owns a libjpeg-turbo handle, which may be null, and destroys it when the scope ends.
    tjhandle handle;
    explicit TurboHandle(tjhandle h) : handle(h) {}
    ~TurboHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// The colour profile a JPEG carries in its APP2 "ICC_PROFILE" segments,
// joined in their numbered order; empty when there is none or the pieces
// do not make one whole.
std::vector<uint8_t> JpegColourProfile(const uint8_t* bytes, size_t size)
{
    std::vector<std::vector<uint8_t>> pieces;
    // Starts after the two-byte start marker. Each segment is FF, the marker byte, and a
    // big-endian length that counts itself but not the FF and marker.
    size_t at = 2;
    for (uint32_t markers = 0; markers < JPEG_WALK_MAX_MARKERS && at + 4 <= size; ++markers) {
        if (bytes[at] != 0xFF)
            break;
        const uint8_t marker = bytes[at + 1];
        // Stops at start of scan, end of image, or any frame header from C0 to CF. C4, C8 and CC
        // are not frame headers and are skipped over instead.
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
            break;
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            break;
        const uint8_t* payload = bytes + at + 4;
        const size_t payloadSize = length - 2;
        // An ICC piece starts with the 12-byte "ICC_PROFILE\0" tag, then its 1-based sequence
        // number and the total count. Its data begins at offset 14.
        if (marker == 0xE2 && payloadSize > 14 && std::memcmp(payload, "ICC_PROFILE\0", 12) == 0) {
            const uint8_t seq = payload[12], count = payload[13];
            // A zero or out-of-range number, a count that differs from the first piece's, or a
            // repeated sequence number discards the whole profile.
            if (count == 0 || seq == 0 || seq > count)
                return {};
            if (pieces.empty())
                pieces.resize(count);
            if (pieces.size() != count || !pieces[seq - 1].empty())
                return {};
            pieces[seq - 1].assign(payload + 14, payload + payloadSize);
        }
        at += 2 + length;
    }
    std::vector<uint8_t> profile;
    // A missing piece also discards the profile. For example, with a count of 3, pieces 1 and 3
    // alone give an empty result. A JPEG with no ICC segments gives an empty profile as well.
    for (const std::vector<uint8_t>& piece : pieces) {
        if (piece.empty())
            return {};
        profile.insert(profile.end(), piece.begin(), piece.end());
    }
    return profile;
}

bool JpegHeader(tjhandle handle, const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height,
                std::string* problem)
{
    int w = 0, h = 0, subsampling = 0, colourspace = 0;
    // Reads only the header's size, subsampling and colour space. No pixels are decoded.
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(size), &w, &h, &subsampling, &colourspace) != 0) {
        *problem = DOES_NOT_HOLD;
        return false;
    }
    *width = w > 0 ? uint32_t(w) : 0;
    *height = h > 0 ? uint32_t(h) : 0;
    return Fits(*width, *height, problem);
}

bool DecodeJpeg(const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
{
    TurboHandle turbo(tjInitDecompress());
    if (turbo.handle == nullptr) {
        *problem = "not enough memory to read it";
        return false;
    }
    if (!JpegHeader(turbo.handle, bytes, size, &out->width, &out->height, problem))
        return false;
    // Allocated only after JpegHeader has accepted the size. A pitch of 0 tells libjpeg-turbo the
    // rows are packed at width * 4 bytes.
    out->pixels.resize(size_t(out->width) * out->height);
    // The exact integer transform, so the pixels do not depend on which
    // of the library's code paths this machine takes. A warning (corrupt
    // data) is a damaged photo, and the decoder's progress monitor stops at
    // MAX_JPEG_SCANS scans (its own figure), so a file of thousands of
    // empty scans costs no more than a few real ones.
    static_assert(MAX_JPEG_SCANS == 500, "TJFLAG_LIMITSCANS stops at 500 scans");
    if (tjDecompress2(turbo.handle, bytes, static_cast<unsigned long>(size),
                      reinterpret_cast<uint8_t*>(out->pixels.data()), int(out->width), 0, int(out->height), TJPF_RGBA,
                      TJFLAG_ACCURATEDCT | TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        *problem = CANNOT_DECODE;
        return false;
    }
    // libjpeg-turbo does not apply EXIF orientation, so it is turned into steps here.
    out->steps = StepsToUpright(JpegOrientation(bytes, size));
    out->icc = JpegColourProfile(bytes, size);
    return true;
}

// --- colour ---

// The primaries (red, green, blue, then the white point, as CIE xy) that
// a colour description's code names; false for codes taken as sRGB's.
bool PrimariesOf(int code, cmsCIExyYTRIPLE* primaries, cmsCIExyY* white)
{
    // Every code keeps the D65 white point except 11, which overrides it.
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    *white = d65;
    switch (code) {
    case 9:  // BT.2020
        *primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
        return true;
    case 11:  // DCI-P3, its own white
        *primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        *white = {0.314, 0.351, 1.0};
        return true;
    case 12:  // Display P3
        *primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
        return true;
    case 5:  // BT.601, 625 lines
        *primaries = {{0.640, 0.330, 1.0}, {0.290, 0.600, 1.0}, {0.150, 0.060, 1.0}};
        return true;
    // Codes 6 and 7 share the same primaries.
    case 6:  // BT.601, 525 lines
    case 7:
        *primaries = {{0.630, 0.340, 1.0}, {0.310, 0.595, 1.0}, {0.155, 0.070, 1.0}};
        return true;
    default:  // 1 (BT.709, sRGB's own), 2 (unspecified) and the rest
        return false;
    }
}

// The profile a colour description stands for, or null where it is sRGB
// already (or names nothing this converts).
cmsHPROFILE ProfileOfDescription(cmsContext context, int primariesCode, int transferCode)
{
    // For example, primaries 12 with transfer 13 give the P3 primaries on sRGB's curve. Primaries
    // 1 with transfer 8 give BT.709's primaries on a 1.0 power curve. Primaries 2 with transfer 2
    // give null.
    cmsCIExyYTRIPLE primaries;
    cmsCIExyY white;
    const bool otherPrimaries = PrimariesOf(primariesCode, &primaries, &white);
    // sRGB's curve for every transfer a photo is encoded with, but for the
    // plain powers; a high-dynamic-range curve is shown as sRGB's too.
    double gamma = transferCode == 8 ? 1.0 : transferCode == 4 ? 2.2 : transferCode == 5 ? 2.8 : 0.0;
    if (!otherPrimaries && gamma == 0.0)
        return nullptr;
    if (!otherPrimaries)  // BT.709's, which sRGB shares
        primaries = {{0.640, 0.330, 1.0}, {0.300, 0.600, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = nullptr;
    if (gamma != 0.0) {
        curve = cmsBuildGamma(context, gamma);
    } else {
        // Type 4 is the parametric curve with parameters gamma, a, b, c, d. These are sRGB's
        // piecewise curve: a 2.4 power above 0.04045 and a linear segment below it.
        const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(context, 4, srgb);
    }
    if (curve == nullptr)
        return nullptr;
    // The same curve serves all three channels.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

struct LcmsContext {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE from = nullptr, to = nullptr;
    cmsHTRANSFORM transform = nullptr;
    // The transform is deleted before the profiles it was built from, and the context is deleted
    // last.
    ~LcmsContext()
    {
        if (transform)
            cmsDeleteTransform(transform);
        if (from)
            cmsCloseProfile(from);
        if (to)
            cmsCloseProfile(to);
        if (context)
            cmsDeleteContext(context);
    }
};

// Brings the pixels into sRGB from the embedded profile or, without one,
// the colour description. A profile that cannot be read, or is not an RGB
// one, is passed over: the pixels are shown as sRGB, as a viewer would.
void ConvertToSrgb(Decoded* picture)
{
    LcmsContext lcms;
    if (lcms.context == nullptr)
        return;
    // A null handler silences lcms's error messages.
    cmsSetLogErrorHandlerTHR(lcms.context, nullptr);
    if (!picture->icc.empty()) {
        lcms.from = cmsOpenProfileFromMemTHR(lcms.context, picture->icc.data(),
                                             static_cast<cmsUInt32Number>(picture->icc.size()));
        // A non-RGB profile is dropped, because the transform below expects RGBA pixels.
        if (lcms.from && cmsGetColorSpace(lcms.from) != cmsSigRgbData) {
            cmsCloseProfile(lcms.from);
            lcms.from = nullptr;
        }
    }
    // The colour description is used only when the photo embeds no profile at all. A profile that
    // was present but unreadable or non-RGB leaves the pixels unconverted.
    if (lcms.from == nullptr && picture->icc.empty())
        lcms.from = ProfileOfDescription(lcms.context, picture->primaries, picture->transfer);
    if (lcms.from == nullptr)
        return;
    lcms.to = cmsCreate_sRGBProfileTHR(lcms.context);
    if (lcms.to == nullptr)
        return;
    lcms.transform = cmsCreateTransformTHR(lcms.context, lcms.from, TYPE_RGBA_8, lcms.to, TYPE_RGBA_8,
                                           INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    if (lcms.transform == nullptr)
        return;
    // A row at a time, so the count of pixels always fits the call.
    for (uint32_t y = 0; y < picture->height; ++y) {
        uint32_t* row = picture->pixels.data() + size_t(y) * picture->width;
        cmsDoTransform(lcms.transform, row, row, picture->width);
    }
}

// What is transparent is shown over black, as the saver shows it.
void OverBlack(Decoded* picture)
{
    if (!picture->hasAlpha)
        return;
    for (uint32_t& p : picture->pixels) {
        // Alpha is taken from the top byte of the packed pixel.
        const uint32_t a = p >> 24;
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 3; ++k)
            out |= ((((p >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
        p = out;
    }
}

bool EncodeJpeg(const Decoded& picture, std::vector<uint8_t>* jpeg, std::string* problem)
{
    TurboHandle turbo(tjInitCompress());
    // With a null buffer and a zero size, tjCompress2 allocates the output itself. It is freed
    // with tjFree on both the failure and success paths.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // 4:2:0 chroma, as cameras write; the exact integer transform, so every
    // build writes the same bytes.
    if (turbo.handle == nullptr ||
        tjCompress2(turbo.handle, reinterpret_cast<const uint8_t*>(picture.pixels.data()), int(picture.width), 0,
                    int(picture.height), TJPF_RGBA, &buffer, &size, TJSAMP_420, CONVERTED_JPEG_QUALITY,
                    TJFLAG_ACCURATEDCT) != 0) {
        if (buffer)
            tjFree(buffer);
        *problem = "the JPEG could not be written (not enough memory?)";
        return false;
    }
    jpeg->assign(buffer, buffer + size);
    tjFree(buffer);
    return true;
}

bool DecodeKind(PhotoKind kind, const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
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
    // Tells the catcher when decoding begins and ends. The destructor also runs on early returns,
    // so every true is followed by a false.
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

// Every decode goes through here, so the message catcher brackets each one.
bool Decode(PhotoKind kind, const uint8_t* bytes, size_t size, Decoded* out, std::string* problem)
{
    DecoderMessagesCaught caught;
    return DecodeKind(kind, bytes, size, out, problem);
}

}  // namespace

bool PhotoConversionBuilt()
{
    return true;
}

// The reported width and height are upright sizes. libheif has already applied HEIF's turns, so
// HEIF needs no swap. WebP and JPEG swap by their EXIF, and AVIF swaps by irot. A failed read sets
// tooLarge only when the claimed sizes are known and exceed the limits.
PhotoHeader ReadPhotoHeader(const uint8_t* bytes, size_t size)
{
    PhotoHeader header;
    header.kind = PhotoKindOf(bytes, size);
    DecoderMessagesCaught caught;
    switch (header.kind) {
    case PHOTO_HEIF: {
        HeifContext heif;
        uint32_t w = 0, h = 0;
        if (!OpenHeif(bytes, size, &heif, &w, &h, &header.problem))
            header.tooLarge = w != 0 && h != 0 && !PictureSizeFits(w, h);
        else {
            header.width = w;
            header.height = h;
        }
        break;
    }
    case PHOTO_WEBP: {
        WebPBitstreamFeatures features = {};
        if (!WebpHeader(bytes, size, &features, &header.problem)) {
            header.tooLarge = features.width > 0 && features.height > 0 &&
                              !PictureSizeFits(uint32_t(features.width), uint32_t(features.height));
        } else {
            std::vector<uint8_t> icc;
            // A decoy icc vector catches the profile, which the header does not need.
            bool swaps = StepsToUpright(WebpExifOrientation(bytes, size, &icc)).quarterTurns % 2 == 1;
            header.width = uint32_t(swaps ? features.height : features.width);
            header.height = uint32_t(swaps ? features.width : features.height);
        }
        break;
    }
    case PHOTO_AVIF: {
        AvifDecoder avif;
        if (!OpenAvif(bytes, size, &avif, &header.problem)) {
            // tooLargeWidth is set only when IsoSizesFit found an oversized claim. Otherwise the
            // parsed image's own sizes decide.
            header.tooLarge = avif.tooLargeWidth != 0 ||
                              (avif.decoder && avif.decoder->image && avif.decoder->image->width != 0 &&
                               !PictureSizeFits(avif.decoder->image->width, avif.decoder->image->height));
        } else {
            bool swaps = AvifSteps(avif.decoder->image).quarterTurns % 2 == 1;
            header.width = swaps ? avif.decoder->image->height : avif.decoder->image->width;
            header.height = swaps ? avif.decoder->image->width : avif.decoder->image->height;
        }
        break;
    }
    case PHOTO_JPEG: {
        TurboHandle turbo(tjInitDecompress());
        uint32_t w = 0, h = 0;
        if (turbo.handle && !JpegHeader(turbo.handle, bytes, size, &w, &h, &header.problem)) {
            header.tooLarge = w != 0 && h != 0 && !PictureSizeFits(w, h);
        } else if (turbo.handle) {
            bool swaps = OrientationSwapsSides(JpegOrientation(bytes, size));
            header.width = swaps ? h : w;
            header.height = swaps ? w : h;
        }
        break;
    }
    default:
        header.problem = "not a HEIC, WebP, AVIF or JPEG photo";
    }
    return header;
}

bool PhotoDecodes(const uint8_t* bytes, size_t size, std::string* problem)
{
    Decoded picture;
    // Cleared first because DecodeHeif treats a non-empty problem as an already written message.
    problem->clear();
    return Decode(PhotoKindOf(bytes, size), bytes, size, &picture, problem);
}

// Decode, convert to sRGB, lay over black, shrink, turn upright, then encode. The fields of
// converted are set only on success. The from sizes are the upright sizes of the original.
bool ConvertPhoto(const uint8_t* bytes, size_t size, FitBox box, ConvertedPhoto* converted, std::string* problem)
{
    Decoded picture;
    const PhotoKind kind = PhotoKindOf(bytes, size);
    problem->clear();
    if (!Decode(kind, bytes, size, &picture, problem))
        return false;
    ConvertToSrgb(&picture);
    OverBlack(&picture);
    // Shrunk as stored, before the turn, so the turn moves the fewer pixels.
    const bool swaps = picture.steps.quarterTurns % 2 == 1;
    const uint32_t uprightWidth = swaps ? picture.height : picture.width;
    const uint32_t uprightHeight = swaps ? picture.width : picture.height;
    uint32_t width = uprightWidth, height = uprightHeight;
    SizeInsideBox(uprightWidth, uprightHeight, box, &width, &height);
    if (width != uprightWidth || height != uprightHeight) {
        const uint32_t storedWidth = swaps ? height : width, storedHeight = swaps ? width : height;
        picture.pixels = ShrinkByAreaAverage(picture.pixels, picture.width, picture.height, storedWidth, storedHeight);
        picture.width = storedWidth;
        picture.height = storedHeight;
    }
    if (picture.steps.quarterTurns != 0 || picture.steps.mirror) {
        int w = int(picture.width), h = int(picture.height);
        picture.pixels = TurnPixels(picture.pixels, &w, &h, picture.steps);
        picture.width = uint32_t(w);
        picture.height = uint32_t(h);
    }
    if (!EncodeJpeg(picture, &converted->jpeg, problem))
        return false;
    converted->from = kind;
    converted->fromWidth = uprightWidth;
    converted->fromHeight = uprightHeight;
    converted->width = picture.width;
    converted->height = picture.height;
    return true;
}

#endif
