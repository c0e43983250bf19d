/*
 * Decides whether one input message ends a full-screen saver. The first cursor position seen is
 * kept in the caller's CursorWatch, which must start with known false.
 */
#include "savers/common/saver_input.h"

#include <cstdlib>

enum { MOVE_TOLERANCE = 4 };

bool EndsScreenSaver(CursorWatch* watch, UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE: {
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!watch->known) {
            watch->start = p;
            watch->known = true;
            return false;
        }
        // A move of 5 pixels on either axis ends the saver; a move of 4 does not.
        return std::abs(p.x - watch->start.x) > MOVE_TOLERANCE || std::abs(p.y - watch->start.y) > MOVE_TOLERANCE;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        return true;
    }
    return false;
}
