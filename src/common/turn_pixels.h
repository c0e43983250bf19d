// Turns and mirrors a top-down bitmap in memory, for a system whose
// imaging component cannot (Wine's flip-rotator turns no picture).
#pragma once
#include <cstdint>
#include <vector>

#include "common/upright_steps.h"

// The picture of width x height pixels turned clockwise by
// steps.quarterTurns quarter turns, then mirrored left to right when
// steps.mirror is set; *width and *height become the new sides.
std::vector<uint32_t> TurnPixels(const std::vector<uint32_t>& pixels, int* width, int* height, UprightSteps steps);
