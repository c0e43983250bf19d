#include "savers/slideshow/picture_loader.h"

#include <wincodec.h>

#include "common/turn_pixels.h"
#include "format/exif_orientation.h"
#include "format/picture_limits.h"
#include "win32/file_handle_source.h"

namespace {

IWICImagingFactory* g_factory = nullptr;

template <typename T>
void Release(T** object)
{
    if (*object != nullptr)
        (*object)->Release();
    *object = nullptr;
}

}  // namespace

void StartPictureLoading()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Without the imaging component (before Vista) no picture loads, and
    // each one is shown as a line saying so.
    CoCreateInstance(CLSID_WICImagingFactory1, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(&g_factory));
}

void StopPictureLoading()
{
    Release(&g_factory);
    CoUninitialize();
}

namespace {

// The orientation a JPEG records, and the date it was taken, read by
// walking its segments through the open file: only their headers and the
// Exif segment are read, whatever sits before it. The imaging component's
// metadata reader is not asked: not every system's answers for these tags.
int FileOrientation(const char* path, DateTaken* taken)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ORIENTATION_UPRIGHT;
    ByteSource source = MakeFileHandleSource(&file);
    std::vector<uint8_t> exif;
    int orientation = JpegSourceExif(&source, &exif);
    CloseHandle(file);
    *taken = ExifSegmentDateTaken(exif.data(), exif.size());
    return orientation;
}

// A flip-rotator over source doing one step; the caller releases both.
HRESULT Transform(IWICBitmapSource* source, WICBitmapTransformOptions options, IWICBitmapFlipRotator** out)
{
    HRESULT hr = g_factory->CreateBitmapFlipRotator(out);
    if (SUCCEEDED(hr))
        hr = (*out)->Initialize(source, options);
    return hr;
}

// Copies every pixel of source into picture; false (and no pixels) when
// the source cannot give them.
bool CopyAll(IWICBitmapSource* source, Picture* picture)
{
    UINT width = 0, height = 0;
    if (FAILED(source->GetSize(&width, &height)) || width == 0 || height == 0)
        return false;
    picture->pixels.resize(static_cast<size_t>(width) * height);
    if (FAILED(source->CopyPixels(nullptr, width * 4, width * 4 * height,
                                  reinterpret_cast<BYTE*>(picture->pixels.data())))) {
        picture->pixels.clear();
        return false;
    }
    picture->width = static_cast<int>(width);
    picture->height = static_cast<int>(height);
    return true;
}

const WICBitmapTransformOptions QUARTER_TURNS[4] = {WICBitmapTransformRotate0, WICBitmapTransformRotate90,
                                                    WICBitmapTransformRotate180, WICBitmapTransformRotate270};

}  // namespace

Picture LoadPicture(const char* path, const Box* screens, size_t screenCount)
{
    Picture picture;
    if (g_factory == nullptr)
        return picture;
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0)
        return picture;
    DateTaken taken;
    UprightSteps steps = StepsToUpright(FileOrientation(path, &taken));
    bool swap = steps.quarterTurns % 2 == 1;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    IWICBitmapScaler* scaler = nullptr;
    IWICBitmap* shown = nullptr;
    IWICBitmapFlipRotator* turned = nullptr;
    IWICBitmapFlipRotator* mirrored = nullptr;
    UINT width = 0, height = 0;
    HRESULT hr = g_factory->CreateDecoderFromFilename(widePath, nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr))
        hr = frame->GetSize(&width, &height);
    // The decoders may hold the whole picture while they scale it.
    if (SUCCEEDED(hr) && !PictureSizeFits(width, height))
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = g_factory->CreateFormatConverter(&converter);
    // Premultiplied by its alpha, each pixel is already drawn over black:
    // whatever colour a transparent pixel holds becomes black, and the
    // scaler below blends no hidden colour into the visible edges.
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    // Decoded at the size it is shown: the upright size fitted to the
    // largest screen, then turned back to the stored picture's sides.
    Size upright = {static_cast<int32_t>(swap ? height : width), static_cast<int32_t>(swap ? width : height)};
    Size decoded = DecodeSize(upright.width, upright.height, screens, screenCount);
    UINT decodedWidth = static_cast<UINT>(swap ? decoded.height : decoded.width);
    UINT decodedHeight = static_cast<UINT>(swap ? decoded.width : decoded.height);
    IWICBitmapSource* source = converter;
    if (SUCCEEDED(hr) && (decodedWidth != width || decodedHeight != height)) {
        hr = g_factory->CreateBitmapScaler(&scaler);
        if (SUCCEEDED(hr))
            hr = scaler->Initialize(converter, decodedWidth, decodedHeight, WICBitmapInterpolationModeFant);
        source = scaler;
    }
    // Kept in memory at that size, so turning it reads no picture twice.
    if (SUCCEEDED(hr))
        hr = g_factory->CreateBitmapFromSource(source, WICBitmapCacheOnLoad, &shown);
    source = shown;
    if (SUCCEEDED(hr) && steps.quarterTurns != 0) {
        hr = Transform(source, QUARTER_TURNS[steps.quarterTurns], &turned);
        source = turned;
    }
    if (SUCCEEDED(hr) && steps.mirror) {
        hr = Transform(source, WICBitmapTransformFlipHorizontal, &mirrored);
        source = mirrored;
    }
    if (SUCCEEDED(hr) && !CopyAll(source, &picture)) {
        // Wine's flip-rotator accepts every turn but copies pixels only
        // for a flip top to bottom: the picture is turned here instead.
        if (source != shown && CopyAll(shown, &picture))
            picture.pixels = TurnPixels(picture.pixels, &picture.width, &picture.height, steps);
        else
            hr = E_FAIL;
    }
    if (FAILED(hr)) {
        picture.pixels.clear();
        picture.width = picture.height = 0;
    }
    picture.taken = taken;
    Release(&mirrored);
    Release(&turned);
    Release(&shown);
    Release(&scaler);
    Release(&converter);
    Release(&frame);
    Release(&decoder);
    return picture;
}

void DrawPicture(HDC dc, const Picture& picture, int left, int top, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, left, top, width, height, 0, 0, picture.width, picture.height, picture.pixels.data(), &info,
                  DIB_RGB_COLORS, SRCCOPY);
}
