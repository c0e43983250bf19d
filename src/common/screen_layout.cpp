/*
 * Screen geometry for the slideshow. LayOutScreens merges the monitors' rectangles into one window
 * and gives each monitor its area relative to that window, its DPI and its stagger. The remaining
 * functions size captions, decide on the fill, and compute the cover box and the zoom-and-pan
 * motion box. Sums and products are worked in 64 bits, so that large coordinates cannot overflow
 * 32-bit arithmetic.
 */
#include "common/screen_layout.h"

#include <algorithm>

ScreenLayout LayOutScreens(const MonitorArea* monitors, size_t count, bool each, uint32_t periodMs)
{
    ScreenLayout layout = {{0, 0, 0, 0}, {}};
    std::vector<MonitorArea> shown;
    for (size_t i = 0; i < count; ++i)
        if (monitors[i].rect.width > 0 && monitors[i].rect.height > 0)
            shown.push_back(monitors[i]);
    if (shown.empty())
        return layout;
    // The sort is stable, so monitors at the same position keep their input order; the stagger
    // then follows this left-to-right order.
    std::stable_sort(shown.begin(), shown.end(), [](const MonitorArea& a, const MonitorArea& b) {
        return a.rect.left != b.rect.left ? a.rect.left < b.rect.left : a.rect.top < b.rect.top;
    });
    // The bounds start from the first monitor and grow in 64 bits, so left + width cannot
    // overflow.
    int64_t left = shown[0].rect.left, top = shown[0].rect.top;
    int64_t right = left + shown[0].rect.width, bottom = top + shown[0].rect.height;
    for (const MonitorArea& m : shown) {
        left = std::min<int64_t>(left, m.rect.left);
        top = std::min<int64_t>(top, m.rect.top);
        right = std::max<int64_t>(right, int64_t(m.rect.left) + m.rect.width);
        bottom = std::max<int64_t>(bottom, int64_t(m.rect.top) + m.rect.height);
    }
    layout.window = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                     static_cast<int32_t>(bottom - top)};
    for (size_t i = 0; i < shown.size(); ++i) {
        const Box& r = shown[i].rect;
        // For example, 3 monitors and a periodMs of 6000 give staggers of 0, 2000 and 4000; the
        // 64-bit product keeps periodMs * i from overflowing.
        uint32_t stagger = each ? static_cast<uint32_t>(uint64_t(periodMs) * i / shown.size()) : 0;
        // Areas are offset from the window's corner, so a monitor at -1920 in a window whose left
        // edge is -1920 gets 0; a reported DPI of 0 is taken as 96.
        layout.screens.push_back({{static_cast<int32_t>(r.left - left), static_cast<int32_t>(r.top - top), r.width,
                                   r.height},
                                  shown[i].dpi == 0 ? 96u : shown[i].dpi, stagger});
    }
    return layout;
}

int32_t CaptionHeight(int32_t screenHeight)
{
    // A 1080-pixel screen gives 38; any screen under 336 pixels gets the 12-pixel minimum.
    return std::max<int32_t>(12, screenHeight / 28);
}

int32_t CaptionShadow(int32_t screenHeight)
{
    return std::max<int32_t>(1, screenHeight / 400);
}

bool NeedsFill(int32_t width, int32_t height, const Box& area)
{
    if (width <= 0 || height <= 0 || area.width <= 0 || area.height <= 0)
        return false;
    // width/height against area.width/area.height, 3% apart either way.
    int64_t picture = int64_t(width) * area.height, screen = int64_t(area.width) * height;
    // Cross-multiplying avoids division. A 4000x3000 picture on a 1920x1080 area gives 4,320,000
    // against 5,760,000, far past 3%, so the fill is drawn.
    return picture * 100 > screen * 103 || screen * 100 > picture * 103;
}

Box CoverPicture(int32_t width, int32_t height, const Box& area)
{
    if (width <= 0 || height <= 0 || area.width <= 0 || area.height <= 0)
        return area;
    int64_t w, h;
    // When the area is wider in shape, the picture takes its width and overflows its height, or
    // the other way round. A 1000x500 picture on 1920x1080 goes to the else branch: h is 1080 and
    // w is (1000*1080+250)/500 = 2160, so left is -120.
    if (int64_t(area.width) * height >= int64_t(area.height) * width) {
        w = area.width;
        h = (int64_t(height) * area.width + width / 2) / width;
    } else {
        h = area.height;
        w = (int64_t(width) * area.height + height / 2) / height;
    }
    return {static_cast<int32_t>(area.left + (area.width - w) / 2), static_cast<int32_t>(area.top + (area.height - h) / 2),
            static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

Box MotionBox(const Box& fitted, int32_t progress, bool forward)
{
    progress = std::max<int32_t>(0, std::min<int32_t>(MOTION_FULL, progress));
    // At full progress the zoom is 80*1000 = 80000 millionths, which is 8%.
    int64_t zoom = int64_t(MOTION_MAX_ZOOM_PERMILLE) * progress;  // in millionths
    int64_t w = fitted.width + int64_t(fitted.width) * zoom / 1000000;
    int64_t h = fitted.height + int64_t(fitted.height) * zoom / 1000000;
    int64_t left = fitted.left - (w - fitted.width) / 2, top = fitted.top - (h - fitted.height) / 2;
    // Along the long side, from one end of the growth to the other.
    int64_t along = forward ? progress : MOTION_FULL - progress;
    // A 1000-wide picture at progress 1000 forward grows to 1080 and shifts by 80*1000/2000 = 40,
    // so its left edge returns to fitted.left. Backward, it shifts by -40, which pins the right
    // edge instead.
    if (fitted.width >= fitted.height)
        left += (w - fitted.width) * (2 * along - MOTION_FULL) / (2 * MOTION_FULL);
    else
        top += (h - fitted.height) * (2 * along - MOTION_FULL) / (2 * MOTION_FULL);
    return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(w), static_cast<int32_t>(h)};
}
