// A turn and a mirror that show a stored picture upright. The format layer
// says which steps a file's orientation asks for; the helpers that move
// pixels only carry them out, so they need nothing from the format layer.
#pragma once

// First turn the picture clockwise by quarterTurns quarter turns, then,
// when mirror is set, mirror it left to right.
struct UprightSteps {
    int quarterTurns;  // 0..3
    bool mirror;
};
