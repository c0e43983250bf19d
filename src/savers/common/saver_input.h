// The input that ends a full-screen screen saver, shared by the savers: a
// key, a click, or a real mouse move (the first move only says where the
// cursor is; a drift of a few pixels is noise).
#pragma once
#include <windows.h>

struct CursorWatch {
    POINT start;
    bool known;
};

// True for WM_MOUSEMOVE once the cursor is more than a few pixels away
// from where it was first seen, and for a key or button going down.
bool EndsScreenSaver(CursorWatch* watch, UINT message, LPARAM lParam);
