/*
 * Places, creates and drives a screen saver's single window. PlaceSaverWindow fills a SaverFrame,
 * and CreateSaverWindow sizes the window from it. The window procedure passes each message first
 * to HandleSaverInput, which uses the frame's preview flag and its CursorWatch to decide whether
 * input destroys the window. RunSaverMessageLoop runs until that destruction posts the quit.
 */
#include "savers/common/saver_frame.h"

#include <cstdlib>

enum { MOVE_TOLERANCE = 4 };

bool PlaceSaverWindow(HWND previewParent, SaverFrame* frame)
{
    *frame = SaverFrame();
    frame->preview = previewParent != nullptr;
    if (frame->preview) {
        RECT client;
        if (!IsWindow(previewParent) || !GetClientRect(previewParent, &client))
            return false;
        // A client rectangle starts at 0,0, so its right and bottom are the width and the height.
        frame->width = client.right;
        frame->height = client.bottom;
        return true;
    }
    // The virtual screen can start left of or above the primary monitor, for example x = -1920
    // with a monitor to its left.
    frame->origin = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
    frame->width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    frame->height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (frame->width <= 0 || frame->height <= 0) {
        frame->origin = {0, 0};
        frame->width = GetSystemMetrics(SM_CXSCREEN);
        frame->height = GetSystemMetrics(SM_CYSCREEN);
    }
    return true;
}

HWND CreateSaverWindow(HINSTANCE instance, const SaverFrame& frame, const char* className, const char* title,
                       WNDPROC procedure, HWND previewParent)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = procedure;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    // A preview child keeps the cursor; only the full-screen popup hides it.
    if (frame.preview)
        return CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE, 0, 0, frame.width, frame.height,
                               previewParent, nullptr, instance, nullptr);
    HWND window = CreateWindowExA(WS_EX_TOPMOST, className, title, WS_POPUP | WS_VISIBLE, frame.origin.x,
                                  frame.origin.y, frame.width, frame.height, nullptr, nullptr, instance, nullptr);
    if (window != nullptr)
        ShowCursor(FALSE);
    return window;
}

void RunSaverMessageLoop()
{
    MSG msg;
    // Stops on WM_QUIT (0) and also on an error (-1), which a plain truth test would keep looping
    // on.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool EndsScreenSaver(CursorWatch* watch, UINT message, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE: {
        // Cast to short so that positions left of or above the primary monitor come out negative.
        POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!watch->known) {
            watch->start = p;
            watch->known = true;
            return false;
        }
        // With start (100,100), a move to (104,103) stays within the tolerance, and a move to
        // (105,100) ends the saver.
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

bool HandleSaverInput(SaverFrame* frame, HWND window, UINT message, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_SETCURSOR:
        if (frame->preview)
            return false;
        // Returning TRUE keeps DefWindowProc from setting the class arrow back.
        SetCursor(nullptr);
        *result = TRUE;
        return true;
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A preview swallows input with 0 but never closes. DestroyWindow leads to the window's
        // WM_DESTROY.
        if (!frame->preview && EndsScreenSaver(&frame->cursor, message, lParam))
            DestroyWindow(window);
        *result = 0;
        return true;
    }
    return false;
}
