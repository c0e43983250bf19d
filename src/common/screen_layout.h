// Where the slideshow draws on a desk of monitors, in each monitor's own
// pixels. The saver is aware of each monitor's scale (per-monitor DPI), so
// the system reports every monitor's true rectangle in physical pixels,
// on a virtual screen whose origin may be left of or above the primary
// monitor (negative coordinates). One window covers them all; each
// monitor is an area of it, and a picture is decoded at that area's size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/fit_rect.h"

struct MonitorArea {
    Box rect;       // in physical pixels, on the virtual screen
    uint32_t dpi;   // 96 at 100%, 144 at 150%...
};

struct ScreenArea {
    Box area;           // in the window, in physical pixels
    uint32_t dpi;
    uint32_t staggerMs; // how long after the first monitor this one changes
};

struct ScreenLayout {
    Box window;                     // on the virtual screen: every monitor's rectangle
    std::vector<ScreenArea> screens;  // left to right, then top to bottom
};

// The window over every monitor and each monitor's area in it. With each
// set, the monitors change one after another, spread over the picture's
// time (periodMs); with it clear, all at once. Empty rectangles are left
// out; with none left, the layout is empty.
ScreenLayout LayOutScreens(const MonitorArea* monitors, size_t count, bool each, uint32_t periodMs);

// The height of a caption's letters on a monitor of this height, in its
// pixels, and how far its shadow falls.
int32_t CaptionHeight(int32_t screenHeight);
int32_t CaptionShadow(int32_t screenHeight);

// Whether a picture is drawn over a fill rather than black: its shape
// differs from the area's by more than 3% (either way round).
bool NeedsFill(int32_t width, int32_t height, const Box& area);

// The picture scaled to cover the whole area, aspect kept, centred (it
// reaches past two of the area's sides).
Box CoverPicture(int32_t width, int32_t height, const Box& area);

// The gentle motion: where the fitted picture is drawn at progress
// (0 at the picture's start, 1000 at its end). It grows by at most
// MOTION_MAX_ZOOM_PERMILLE about its centre and moves along its long side
// only (left to right, or top to bottom, or back, as forward says), never
// further than its growth, so nothing the fit showed leaves its box by
// more than the zoom.
enum : int32_t { MOTION_MAX_ZOOM_PERMILLE = 80, MOTION_FULL = 1000 };
Box MotionBox(const Box& fitted, int32_t progress, bool forward);
