// Where the live clock goes on a monitor. It sits in the top-left corner,
// the caption's opposite (the caption keeps the bottom-right), so both can
// show without touching. At each picture change it steps to another spot
// of a small square within its margin, so that no pixel of a screen left
// running for hours holds the clock's bright letters all that time.
#pragma once
#include <cstdint>

#include "common/fit_rect.h"

// The height of the clock's letters on a monitor of this height, in its
// pixels: a little larger than the caption's.
int32_t ClockHeight(int32_t screenHeight);

// How far the clock wanders from its corner, either way: the side of the
// square its top-left corner moves in.
int32_t ClockWander(int32_t screenHeight);

// The clock's box (text of this size, in the monitor's pixels) after the
// given number of picture changes. It stays inside the area's top-left
// quarter, wanders over the whole square, and is never at the same spot
// two changes in a row.
Box ClockBox(const Box& area, int32_t textWidth, int32_t textHeight, uint32_t changes);
