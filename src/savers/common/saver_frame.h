// The frame both screen savers run in: their arguments (common/
// saver_arguments.h), one window over the whole virtual screen or inside
// the preview's parent, the message loop, and the input that ends a
// full-screen saver (a key, a click, or a real mouse move: the first move
// only says where the cursor is; a drift of a few pixels is noise).
#pragma once
#include <windows.h>

#include "common/saver_arguments.h"

struct CursorWatch {
    POINT start;
    bool known;
};

struct SaverFrame {
    bool preview;         // inside a preview parent, silent and never ended by input
    POINT origin;         // of the window, in screen (or parent) coordinates
    int width, height;
    CursorWatch cursor;
};

// Where the window goes: the parent's client area for a preview, otherwise
// the virtual screen over every monitor (the primary one where the system
// reports none). False when the preview's parent is no window.
bool PlaceSaverWindow(HWND previewParent, SaverFrame* frame);

// Registers the class and creates the window where PlaceSaverWindow put
// it: a child of previewParent, or a topmost popup without a cursor.
HWND CreateSaverWindow(HINSTANCE instance, const SaverFrame& frame, const char* className, const char* title,
                       WNDPROC procedure, HWND previewParent);

// Runs the message loop until the window's WM_DESTROY posts the quit.
void RunSaverMessageLoop();

// True for WM_MOUSEMOVE once the cursor is more than a few pixels away
// from where it was first seen, and for a key or button going down.
bool EndsScreenSaver(CursorWatch* watch, UINT message, LPARAM lParam);

// For the savers' window procedures: takes the input messages (a full-
// screen saver ends on the input above, a preview ignores them) and hides
// the cursor over a full-screen saver. True when the message was handled,
// with *result what to return.
bool HandleSaverInput(SaverFrame* frame, HWND window, UINT message, LPARAM lParam, LRESULT* result);
