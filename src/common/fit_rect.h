// Where a picture goes on a screen: as large as fits, its aspect ratio
// kept, centred (the rest of the screen stays black).
#pragma once
#include <cstddef>
#include <cstdint>

struct Box {
    int32_t left, top, width, height;
};

// A picture of width x height scaled up or down to fit area. An empty
// picture or area gives an empty box at the area's centre.
Box FitPicture(int32_t width, int32_t height, const Box& area);

// The size to decode a picture of width x height at, so that it is never
// drawn larger than decoded: its largest fit over the areas, but never
// more than its own size (a small picture is scaled up when drawn).
struct Size {
    int32_t width, height;
};
Size DecodeSize(int32_t width, int32_t height, const Box* areas, size_t count);
