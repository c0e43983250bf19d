// Where a picture goes on a screen: as large as fits, its aspect ratio
// kept, centred (the rest of the screen stays black).
#pragma once
#include <cstdint>

struct Box {
    int32_t left, top, width, height;
};

// A picture of width x height scaled up or down to fit area. An empty
// picture or area gives an empty box at the area's centre.
Box FitPicture(int32_t width, int32_t height, const Box& area);
