// The clock's corner and its wandering spot (clock_place.h).
#include "common/clock_place.h"

#include <algorithm>

namespace {

// Steps through the wander square by strides that share no factor with
// its side, so every spot is visited before one comes again.
enum : uint32_t { WANDER_STEPS = 7, STRIDE_X = 3, STRIDE_Y = 5 };

}  // namespace

int32_t ClockHeight(int32_t screenHeight)
{
    return std::max<int32_t>(14, screenHeight / 22);
}

int32_t ClockWander(int32_t screenHeight)
{
    return std::max<int32_t>(WANDER_STEPS, screenHeight / 30);
}

Box ClockBox(const Box& area, int32_t textWidth, int32_t textHeight, uint32_t changes)
{
    int32_t margin = ClockHeight(area.height);
    int32_t wander = ClockWander(area.height);
    int32_t step = wander / static_cast<int32_t>(WANDER_STEPS - 1);
    // A spot of a 7 x 7 grid. The column moves by 3 at every change, so it
    // never stays; the row moves by 5, and by one more each time the
    // columns come round, so 49 changes visit all 49 spots.
    uint32_t column = (changes * STRIDE_X) % WANDER_STEPS;
    uint32_t row = (changes * STRIDE_Y + changes / WANDER_STEPS) % WANDER_STEPS;
    Box box;
    box.left = area.left + margin + static_cast<int32_t>(column) * step;
    box.top = area.top + margin + static_cast<int32_t>(row) * step;
    // A text wider or taller than the quarter is cut to it: the clock never
    // reaches the caption's corner.
    box.width = std::max<int32_t>(0, std::min(textWidth, area.left + area.width / 2 - box.left));
    box.height = std::max<int32_t>(0, std::min(textHeight, area.top + area.height / 2 - box.top));
    return box;
}
