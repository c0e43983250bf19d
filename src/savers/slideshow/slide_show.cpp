#include "savers/slideshow/slide_show.h"

#include <mmsystem.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "common/fit_rect.h"
#include "savers/common/saver_frame.h"
#include "savers/slideshow/picture_loader.h"
#include "savers/slideshow/sound_player.h"
#include "win32/alpha_blend.h"

namespace {

enum {
    TIMER_NEXT = 1,
    TIMER_FADE = 2,
    TIMER_SOUND = 3,
    SOUND_GAP_MS = 250,    // between two sounds
    FADE_STEPS = 10,       // a fade takes FADE_STEPS * FADE_STEP_MS
    FADE_STEP_MS = 40,
};

// A memory bitmap the size of the window.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

struct ShowState {
    const ShowSetup* setup;
    SaverFrame frame;                // the window: where, how large, and the cursor that ends it
    std::vector<Box> screens;        // where pictures go, in window terms
    std::vector<size_t> order;       // indexes into the pictures
    size_t position;
    Canvas shown, from, to;          // on the window; the fade's two ends
    int fadeStep;
    bool clockStarted;               // the first picture's time runs from its first paint
    std::mt19937 random;
};

ShowState g_show;

void MakeCanvas(HDC reference, int width, int height, Canvas* canvas)
{
    canvas->dc = CreateCompatibleDC(reference);
    canvas->bitmap = CreateCompatibleBitmap(reference, width, height);
    canvas->old = SelectObject(canvas->dc, canvas->bitmap);
    RECT all = {0, 0, width, height};
    FillRect(canvas->dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void FreeCanvas(Canvas* canvas)
{
    if (canvas->dc == nullptr)
        return;
    SelectObject(canvas->dc, canvas->old);
    DeleteObject(canvas->bitmap);
    DeleteDC(canvas->dc);
    *canvas = Canvas();
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT area, LPARAM)
{
    g_show.screens.push_back({static_cast<int32_t>(area->left - g_show.frame.origin.x),
                              static_cast<int32_t>(area->top - g_show.frame.origin.y),
                              static_cast<int32_t>(area->right - area->left),
                              static_cast<int32_t>(area->bottom - area->top)});
    return TRUE;
}

// One line of light text across the middle of a black canvas.
void DrawLine(HDC dc, const std::string& text)
{
    RECT all = {0, 0, g_show.frame.width, g_show.frame.height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    int size = g_show.frame.preview ? 11 : std::max(14, g_show.screens.empty() ? 14 : g_show.screens[0].height / 40);
    HFONT font = CreateFontA(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(220, 220, 220));
    for (const Box& screen : g_show.screens) {
        RECT line = {screen.left + 8, screen.top, screen.left + screen.width - 8, screen.top + screen.height};
        DrawTextA(dc, text.c_str(), -1, &line,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Draws the picture at the current position into the canvas.
void ComposeSlide(HDC dc)
{
    const ShowSetup& setup = *g_show.setup;
    if (!setup.problem.empty()) {
        DrawLine(dc, setup.problem);
        return;
    }
    const std::string& name = setup.playlist.pictures[g_show.order[g_show.position]];
    std::string path = setup.folder + name;
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        DrawLine(dc, "Missing picture: " + path);
        return;
    }
    Picture picture = LoadPicture(path.c_str(), g_show.screens.data(), g_show.screens.size());
    if (picture.pixels.empty()) {
        DrawLine(dc, "Cannot read picture: " + path);
        return;
    }
    RECT all = {0, 0, g_show.frame.width, g_show.frame.height};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    for (const Box& screen : g_show.screens) {
        Box place = FitPicture(picture.width, picture.height, screen);
        DrawPicture(dc, picture, place.left, place.top, place.width, place.height);
    }
}

void NewOrder()
{
    size_t count = g_show.setup->playlist.pictures.size();
    g_show.order.resize(count);
    for (size_t i = 0; i < count; ++i)
        g_show.order[i] = i;
    if (g_show.setup->settings.randomOrder)
        std::shuffle(g_show.order.begin(), g_show.order.end(), g_show.random);
    g_show.position = 0;
}

void Advance(HWND window)
{
    if (!g_show.setup->problem.empty())
        return;
    if (++g_show.position >= g_show.order.size())
        NewOrder();
    if (g_show.setup->settings.fade) {
        BitBlt(g_show.from.dc, 0, 0, g_show.frame.width, g_show.frame.height, g_show.shown.dc, 0, 0, SRCCOPY);
        ComposeSlide(g_show.to.dc);
        g_show.fadeStep = 0;
        SetTimer(window, TIMER_FADE, FADE_STEP_MS, nullptr);
    } else {
        ComposeSlide(g_show.shown.dc);
        InvalidateRect(window, nullptr, FALSE);
    }
}

void FadeStep(HWND window)
{
    if (++g_show.fadeStep >= FADE_STEPS) {
        KillTimer(window, TIMER_FADE);
        BitBlt(g_show.shown.dc, 0, 0, g_show.frame.width, g_show.frame.height, g_show.to.dc, 0, 0, SRCCOPY);
    } else {
        BitBlt(g_show.shown.dc, 0, 0, g_show.frame.width, g_show.frame.height, g_show.from.dc, 0, 0, SRCCOPY);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(255 * g_show.fadeStep / FADE_STEPS), 0};
        SystemAlphaBlend(g_show.shown.dc, 0, 0, g_show.frame.width, g_show.frame.height, g_show.to.dc, 0, 0, g_show.frame.width,
                   g_show.frame.height, blend);
    }
    InvalidateRect(window, nullptr, FALSE);
}

void StartShow(HWND window)
{
    const ShowSetup& setup = *g_show.setup;
    HDC reference = GetDC(window);
    MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.shown);
    if (setup.settings.fade) {
        MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.from);
        MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.to);
    }
    ReleaseDC(window, reference);
    if (setup.problem.empty())
        NewOrder();
    ComposeSlide(g_show.shown.dc);
    // The preview stays silent: it is a thumbnail in a settings page.
    if (setup.problem.empty() && setup.settings.sound && !g_show.frame.preview) {
        std::vector<std::string> paths;
        for (const std::string& name : setup.playlist.sounds)
            paths.push_back(setup.folder + name);
        StartSounds(window, paths);
    }
}

LRESULT CALLBACK ShowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    if (HandleSaverInput(&g_show.frame, window, message, lParam, &result))
        return result;
    switch (message) {
    case WM_CREATE:
        StartShow(window);
        return 0;
    case WM_TIMER:
        if (wParam == TIMER_NEXT)
            Advance(window);
        else if (wParam == TIMER_FADE)
            FadeStep(window);
        else if (wParam == TIMER_SOUND && KillTimer(window, TIMER_SOUND))
            PlayNextSound();
        return 0;
    case MM_MCINOTIFY:
        if ((wParam == MCI_NOTIFY_SUCCESSFUL || wParam == MCI_NOTIFY_FAILURE) &&
            SoundFinished(wParam == MCI_NOTIFY_FAILURE))
            SetTimer(window, TIMER_SOUND, SOUND_GAP_MS, nullptr);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        BitBlt(dc, 0, 0, g_show.frame.width, g_show.frame.height, g_show.shown.dc, 0, 0, SRCCOPY);
        EndPaint(window, &ps);
        // The first picture gets its whole time: its clock starts when it
        // is first on the screen, after the sounds were opened.
        if (!g_show.clockStarted && g_show.setup->problem.empty()) {
            g_show.clockStarted = true;
            SetTimer(window, TIMER_NEXT, g_show.setup->settings.seconds * 1000, nullptr);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        // What is shown, for whoever asks for a copy (a settings page
        // that draws its preview itself, or a test).
        BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, g_show.frame.width, g_show.frame.height, g_show.shown.dc, 0, 0, SRCCOPY);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        KillTimer(window, TIMER_NEXT);
        KillTimer(window, TIMER_FADE);
        KillTimer(window, TIMER_SOUND);
        StopSounds();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int RunShow(HINSTANCE instance, const ShowSetup& setup, HWND parent)
{
    g_show = ShowState();
    g_show.setup = &setup;
    g_show.random.seed(GetTickCount());
    if (!PlaceSaverWindow(parent, &g_show.frame))
        return 0;
    if (g_show.frame.preview) {
        g_show.screens.push_back({0, 0, g_show.frame.width, g_show.frame.height});
    } else {
        // Every monitor shows the picture fitted to itself.
        EnumDisplayMonitors(nullptr, nullptr, AddMonitor, 0);
        if (g_show.screens.empty())
            g_show.screens.push_back({0, 0, g_show.frame.width, g_show.frame.height});
    }
    StartPictureLoading();
    HWND window = CreateSaverWindow(instance, g_show.frame, "VistamereSlideshow", setup.title.c_str(), ShowProc,
                                    parent);
    int status = 0;
    if (window == nullptr)
        status = 1;
    else
        RunSaverMessageLoop();
    FreeCanvas(&g_show.shown);
    FreeCanvas(&g_show.from);
    FreeCanvas(&g_show.to);
    StopPictureLoading();
    return status;
}
