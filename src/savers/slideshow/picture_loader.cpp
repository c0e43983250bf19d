#include "savers/slideshow/picture_loader.h"

#include <wincodec.h>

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

Picture LoadPicture(const char* path)
{
    Picture picture;
    if (g_factory == nullptr)
        return picture;
    WCHAR widePath[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) == 0)
        return picture;
    IWICBitmapDecoder* decoder = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* converter = nullptr;
    UINT width = 0, height = 0;
    HRESULT hr = g_factory->CreateDecoderFromFilename(widePath, nullptr, GENERIC_READ,
                                                      WICDecodeMetadataCacheOnDemand, &decoder);
    if (SUCCEEDED(hr))
        hr = decoder->GetFrame(0, &frame);
    if (SUCCEEDED(hr))
        hr = g_factory->CreateFormatConverter(&converter);
    if (SUCCEEDED(hr))
        hr = converter->Initialize(frame, GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom);
    if (SUCCEEDED(hr))
        hr = converter->GetSize(&width, &height);
    // 32 bits a pixel must stay addressable in 32 bits.
    if (SUCCEEDED(hr) && (width == 0 || height == 0 || width > 32768 || height > 32768 ||
                          static_cast<unsigned long long>(width) * height > 0x10000000ull / 4))
        hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        picture.pixels.resize(static_cast<size_t>(width) * height);
        hr = converter->CopyPixels(nullptr, width * 4, width * 4 * height,
                                   reinterpret_cast<BYTE*>(picture.pixels.data()));
    }
    if (SUCCEEDED(hr)) {
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
    } else {
        picture.pixels.clear();
    }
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
