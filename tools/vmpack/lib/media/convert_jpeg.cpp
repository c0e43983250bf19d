// JPEGs through libjpeg-turbo: a JPEG photo's size and pixels read (with
// its orientation and colour profile), and the converted picture written.
#include "media/photo_codecs.h"

#include <cstring>

#include "format/exif_orientation.h"
#include "format/picture_limits.h"
#include "media/picture_check.h"

#include <turbojpeg.h>

namespace {

struct TurboHandle {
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
    size_t at = 2;
    for (uint32_t markers = 0; markers < JPEG_WALK_MAX_MARKERS && at + 4 <= size; ++markers) {
        if (bytes[at] != 0xFF)
            break;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xDA || marker == 0xD9 || (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC))
            break;
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || at + 2 + length > size)
            break;
        const uint8_t* payload = bytes + at + 4;
        const size_t payloadSize = length - 2;
        if (marker == 0xE2 && payloadSize > 14 && std::memcmp(payload, "ICC_PROFILE\0", 12) == 0) {
            const uint8_t seq = payload[12], count = payload[13];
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
    if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(size), &w, &h, &subsampling, &colourspace) != 0) {
        *problem = DOES_NOT_HOLD;
        return false;
    }
    *width = w > 0 ? uint32_t(w) : 0;
    *height = h > 0 ? uint32_t(h) : 0;
    return PhotoSizeFits(*width, *height, problem);
}

}  // namespace

bool DecodeJpeg(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    TurboHandle turbo(tjInitDecompress());
    if (turbo.handle == nullptr) {
        *problem = "not enough memory to read it";
        return false;
    }
    if (!JpegHeader(turbo.handle, bytes, size, &out->width, &out->height, problem))
        return false;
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
    out->steps = StepsToUpright(JpegOrientation(bytes, size));
    out->icc = JpegColourProfile(bytes, size);
    return true;
}

bool EncodeJpeg(const DecodedPhoto& picture, std::vector<uint8_t>* jpeg, std::string* problem)
{
    TurboHandle turbo(tjInitCompress());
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

void ReadJpegHeader(const uint8_t* bytes, size_t size, PhotoHeader* header)
{
    TurboHandle turbo(tjInitDecompress());
    uint32_t w = 0, h = 0;
    if (turbo.handle && !JpegHeader(turbo.handle, bytes, size, &w, &h, &header->problem)) {
        header->tooLarge = w != 0 && h != 0 && !PictureSizeFits(w, h);
    } else if (turbo.handle) {
        bool swaps = OrientationSwapsSides(JpegOrientation(bytes, size));
        header->width = swaps ? h : w;
        header->height = swaps ? w : h;
    }
}
