// HEIC and HEIF photos read with libheif (and libde265 for their HEVC
// pictures): their size from the headers, and their pixels decoded.
#include "media/photo_codecs.h"

#include <cstring>

#include "format/picture_limits.h"

#include <libheif/heif.h>

namespace {

// Holds a libheif context, the primary image's handle and its decoded image. The destructor
// releases them in that order (image, then handle, then context), so any return in DecodeHeif or
// ReadHeifHeader frees whatever was made.
struct HeifContext {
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

// width and height are handed to IsoSizesFit, and they are overwritten with libheif's size once
// the primary handle is open. ReadHeifHeader tests whatever they hold when false comes back.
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
    // 0 threads: libheif decodes on the calling thread.
    heif_context_set_max_decoding_threads(heif->context, 0);
    // The bytes are read in place, not copied, so they must outlive the context. Here the context
    // ends with the caller's call.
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
    // This is the size after the file's own turns, so callers need no swap, unlike the AVIF, JPEG
    // and WebP readers.
    return PhotoSizeFits(*width, *height, problem);
}

}  // namespace

bool DecodeHeif(const uint8_t* bytes, size_t size, DecodedPhoto* out, std::string* problem)
{
    HeifContext heif;
    if (!OpenHeif(bytes, size, &heif, &out->width, &out->height, problem))
        return false;
    // Photos with more than 8 bits per sample come out as 8-bit RGBA, like every other decoder
    // here. The options are freed as soon as the decode returns.
    heif_decoding_options* options = heif_decoding_options_alloc();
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
    // The decoded plane is checked again, and its stride must hold at least w * 4 bytes per row. A
    // message set by PhotoSizeFits is kept; any other failure gets CANNOT_DECODE.
    if (plane == nullptr || w <= 0 || h <= 0 || !PhotoSizeFits(uint32_t(w), uint32_t(h), problem) || stride < w * 4) {
        if (problem->empty())
            *problem = CANNOT_DECODE;
        return false;
    }
    out->width = uint32_t(w);
    out->height = uint32_t(h);
    out->pixels.resize(size_t(w) * h);
    // libheif may pad each row past w * 4 bytes, so rows are copied one at a time into a packed
    // buffer. Example: with w = 3 and stride 16, 12 bytes are taken from each 16-byte row.
    for (int y = 0; y < h; ++y)
        std::memcpy(out->pixels.data() + size_t(y) * w, plane + size_t(y) * stride, size_t(w) * 4);
    out->hasAlpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    size_t iccSize = heif_image_handle_get_raw_color_profile_size(heif.handle);
    // A profile is kept only up to 4 MiB. If reading it fails, the buffer is cleared rather than
    // left holding zeros.
    if (iccSize > 0 && iccSize <= (4u << 20)) {
        out->icc.resize(iccSize);
        if (heif_image_handle_get_raw_color_profile(heif.handle, out->icc.data()).code != heif_error_Ok)
            out->icc.clear();
    }
    heif_color_profile_nclx* nclx = nullptr;
    // The nclx colour codes are copied out before the profile struct is freed. When there is none,
    // primaries and transfer keep whatever out held.
    if (heif_image_handle_get_nclx_color_profile(heif.handle, &nclx).code == heif_error_Ok && nclx) {
        out->primaries = nclx->color_primaries;
        out->transfer = nclx->transfer_characteristics;
        heif_nclx_color_profile_free(nclx);
    }
    return true;
}

void ReadHeifHeader(const uint8_t* bytes, size_t size, PhotoHeader* header)
{
    HeifContext heif;
    uint32_t w = 0, h = 0;
    // tooLarge only when both sides are known and PictureSizeFits refuses them; any other failure
    // leaves only the problem text.
    if (!OpenHeif(bytes, size, &heif, &w, &h, &header->problem))
        header->tooLarge = w != 0 && h != 0 && !PictureSizeFits(w, h);
    else {
        header->width = w;
        header->height = h;
    }
}
