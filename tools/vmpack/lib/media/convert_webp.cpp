// WebP photos read with libwebp: their size from the headers, and their
// pixels decoded, with the orientation and colour profile their chunks carry.
#include "media/photo_codecs.h"

#include <cstring>

#include "format/exif_orientation.h"
#include "format/picture_limits.h"

#include <webp/decode.h>
#include <webp/demux.h>

namespace {

// Returns the EXIF orientation and, along the way, fills *icc from the first ICCP chunk. A file
// the demuxer cannot read, or one with no EXIF chunk, counts as upright. Each chunk iterator is
// released and the demuxer deleted before the return.
int WebpExifOrientation(const uint8_t* bytes, size_t size, std::vector<uint8_t>* icc)
{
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
        // ExifSegmentOrientation is fed the same form as a JPEG APP1 payload. A chunk holding bare
        // TIFF data gets the six-byte prefix put in front; one that already starts with it is
        // passed as it is.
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
    // RIFF numbers are little-endian; callers check the bounds before each read.
    auto le32 = [bytes](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    // The RIFF size at offset 4 counts the bytes after the first 8. Example: a size field of 1000
    // needs at least 1008 bytes. The sum is taken in 64 bits so a field near 2^32 cannot wrap.
    if (size < 12 || uint64_t(le32(4)) + 8 > size)
        return false;
    // Bytes after the RIFF end are ignored.
    const size_t end = size_t(le32(4)) + 8;
    size_t at = 12;
    while (at < end) {
        if (end - at < 8)
            return false;
        const uint64_t length = le32(at + 4);
        // The length is compared with what is left rather than added to at, so no sum can
        // overflow.
        if (length > end - at - 8)
            return false;
        // Chunks are padded to an even length. Example: a 5-byte chunk at 12 ends at 12 + 8 + 5 +
        // 1 = 26.
        at += 8 + size_t(length) + (length & 1);
    }
    return true;
}

// The order sets the message: unreadable headers first, then a file cut short, then an animation,
// and only then the size.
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
    return PhotoSizeFits(uint32_t(features->width), uint32_t(features->height), problem);
}

}  // namespace

bool DecodeWebp(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    WebPBitstreamFeatures features;
    if (!WebpHeader(bytes, size, &features, problem))
        return false;
    out->width = uint32_t(features.width);
    out->height = uint32_t(features.height);
    // The buffer is sized from the header, with a stride of width * 4. WebPDecodeRGBAInto returns
    // null when the data fails or does not fit that buffer.
    out->pixels.resize(size_t(out->width) * out->height);
    const size_t bytesOut = out->pixels.size() * 4;
    if (WebPDecodeRGBAInto(bytes, size, reinterpret_cast<uint8_t*>(out->pixels.data()), bytesOut,
                           int(out->width) * 4) == nullptr) {
        *problem = CANNOT_DECODE;
        return false;
    }
    out->hasAlpha = features.has_alpha != 0;
    // The same demuxer pass fills out->icc.
    out->steps = StepsToUpright(WebpExifOrientation(bytes, size, &out->icc));
    return true;
}

void ReadWebpHeader(const uint8_t* bytes, size_t size, PhotoHeader* header)
{
    // Zeroed so that, when the header cannot be read, tooLarge sees no sides and stays false.
    WebPBitstreamFeatures features = {};
    if (!WebpHeader(bytes, size, &features, &header->problem)) {
        header->tooLarge = features.width > 0 && features.height > 0 &&
                           !PictureSizeFits(uint32_t(features.width), uint32_t(features.height));
    } else {
        // Only the orientation is wanted here; the profile is thrown away.
        std::vector<uint8_t> icc;
        bool swaps = StepsToUpright(WebpExifOrientation(bytes, size, &icc)).quarterTurns % 2 == 1;
        header->width = uint32_t(swaps ? features.height : features.width);
        header->height = uint32_t(swaps ? features.width : features.height);
    }
}
