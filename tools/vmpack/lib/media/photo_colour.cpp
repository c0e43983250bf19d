// A decoded photo's colours brought into sRGB (lcms2), from its embedded
// profile or its colour description, and what is transparent shown over black.
#include "media/photo_codecs.h"

#include <lcms2.h>

namespace {

// The primaries (red, green, blue, then the white point, as CIE xy) that
// a colour description's code names; false for codes taken as sRGB's.
bool PrimariesOf(int code, cmsCIExyYTRIPLE* primaries, cmsCIExyY* white)
{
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
        const double srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(context, 4, srgb);
    }
    if (curve == nullptr)
        return nullptr;
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfileTHR(context, &white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

struct LcmsContext {
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    cmsHPROFILE from = nullptr, to = nullptr;
    cmsHTRANSFORM transform = nullptr;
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

}  // namespace

// Brings the pixels into sRGB from the embedded profile or, without one,
// the colour description. A profile that cannot be read, or is not an RGB
// one, is passed over: the pixels are shown as sRGB, as a viewer would.
void ConvertToSrgb(DecodedPhoto* picture)
{
    LcmsContext lcms;
    if (lcms.context == nullptr)
        return;
    cmsSetLogErrorHandlerTHR(lcms.context, nullptr);
    if (!picture->icc.empty()) {
        lcms.from = cmsOpenProfileFromMemTHR(lcms.context, picture->icc.data(),
                                             static_cast<cmsUInt32Number>(picture->icc.size()));
        if (lcms.from && cmsGetColorSpace(lcms.from) != cmsSigRgbData) {
            cmsCloseProfile(lcms.from);
            lcms.from = nullptr;
        }
    }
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
void OverBlack(DecodedPhoto* picture)
{
    if (!picture->hasAlpha)
        return;
    for (uint32_t& p : picture->pixels) {
        const uint32_t a = p >> 24;
        uint32_t out = 0xFF000000u;
        for (int k = 0; k < 3; ++k)
            out |= ((((p >> (8 * k)) & 0xFF) * a + 127) / 255) << (8 * k);
        p = out;
    }
}
