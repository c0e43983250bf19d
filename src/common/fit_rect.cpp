/*
 * Fits a picture into an area, keeping its shape and centring it. Also picks the size to decode
 * at: the fit for the widest of several areas, never larger than the picture itself.
 */
#include "common/fit_rect.h"

Box FitPicture(int32_t width, int32_t height, const Box& area)
{
    if (width <= 0 || height <= 0 || area.width <= 0 || area.height <= 0)
        return {area.left + area.width / 2, area.top + area.height / 2, 0, 0};
    // Compare area.width / width with area.height / height without
    // rounding: the side that limits the scale fills the area.
    int64_t w, h;
    if (static_cast<int64_t>(area.width) * height <= static_cast<int64_t>(area.height) * width) {
        w = area.width;
        // Rounded to nearest: a 1000 x 500 picture in a 1920 x 1080 area is width-limited, giving
        // height (500 * 1920 + 500) / 1000 = 960.
        h = (static_cast<int64_t>(height) * area.width + width / 2) / width;
    } else {
        h = area.height;
        w = (static_cast<int64_t>(width) * area.height + height / 2) / height;
    }
    if (w < 1)
        w = 1;
    if (h < 1)
        h = 1;
    return {static_cast<int32_t>(area.left + (area.width - w) / 2), static_cast<int32_t>(area.top + (area.height - h) / 2),
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

Size DecodeSize(int32_t width, int32_t height, const Box* areas, size_t count)
{
    Size size = {0, 0};
    for (size_t i = 0; i < count; ++i) {
        Box fit = FitPicture(width, height, areas[i]);
        // Keeps the widest fit, and its height with it.
        if (fit.width > size.width) {
            size.width = fit.width;
            size.height = fit.height;
        }
    }
    // When the fit reaches the picture's own width or height, or nothing fitted, the picture is
    // decoded at full size.
    if (size.width >= width || size.height >= height || size.width <= 0 || size.height <= 0)
        return {width, height};
    return size;
}
