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
