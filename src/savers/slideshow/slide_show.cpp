#include "savers/slideshow/slide_show.h"

#include <mmsystem.h>

#include <algorithm>

#include "common/backdrop.h"
#include "common/fit_rect.h"
#include "common/screen_layout.h"
#include "common/shuffle_deck.h"
#include "common/slide_layout.h"
#include "savers/common/saver_frame.h"
#include "savers/slideshow/caption.h"
#include "savers/slideshow/picture_loader.h"
#include "savers/slideshow/settings_store.h"
#include "savers/slideshow/sound_player.h"
#include "win32/alpha_blend.h"

namespace {

enum {
    TIMER_NEXT = 1,
    TIMER_FADE = 2,
    TIMER_SOUND = 3,
    TIMER_MOTION = 4,
    SOUND_GAP_MS = 250,      // between two sounds
    FADE_STEPS = 10,         // a fade takes FADE_STEPS * FADE_STEP_MS
    FADE_STEP_MS = 40,
    MOTION_FRAME_MS = 15,    // a frame for each refresh of a 60 Hz display, as near as a timer comes
    MOTION_MEASURED = 30,    // frames whose drawing time is averaged
    MOTION_SLOW_US = 12000,  // an average above this drops the motion: it would stutter
};

// A 32-bit top-down bitmap the size of the window, whose pixels the
// program may also write itself (the fill behind a picture).
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width = 0, height = 0;
};

// One monitor: where it is in the window, and what it shows. Its picture
// is decoded at its own size, and only the one shown is held (the next
// one only while it replaces it).
struct Screen {
    ScreenArea place;
    Picture picture;
    std::string problem;      // a line to show instead of the picture
    std::wstring caption;
    Canvas base;              // the fill (or black) under the picture, kept while it moves
};

// Monitors that change together: all of them (one picture on every
// monitor), or each on its own, one after another.
struct Slot {
    std::vector<size_t> screens;
    Box bounds;               // of its screens, in the window
    DWORD dueTick;            // when its picture changes
    DWORD movedFrom;          // when its picture's motion began
    bool forward;             // the motion's way along the long side
};

struct ShowState {
    const ShowSetup* setup;
    SaverFrame frame;                // the window: where, how large, and the cursor that ends it
    std::vector<Screen> screens;
    std::vector<Slot> slots;
    ShuffleDeck deck;                // the shuffled order
    size_t position;                 // the next picture in order, without shuffle
    Canvas shown, from, to;          // on the window; the fade's two ends
    int fadeStep;
    Box fading;                      // the part of the window that fades
    bool clockStarted;               // the first picture's time runs from its first paint
    bool motion;                     // moving now (dropped on a machine too slow for it)
    LARGE_INTEGER frequency;
    int64_t frameMicroseconds[MOTION_MEASURED];
    int frames;
};

ShowState g_show;

bool MakeCanvas(HDC reference, int width, int height, Canvas* canvas)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    canvas->bitmap = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (canvas->bitmap == nullptr)
        return false;
    canvas->dc = CreateCompatibleDC(reference);
    canvas->old = SelectObject(canvas->dc, canvas->bitmap);
    canvas->bits = static_cast<uint32_t*>(bits);
    canvas->width = width;
    canvas->height = height;
    RECT all = {0, 0, width, height};
    FillRect(canvas->dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return true;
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

RECT RectOf(const Box& box)
{
    RECT r = {box.left, box.top, box.left + box.width, box.top + box.height};
    return r;
}

void FillBlack(HDC dc, const Box& area)
{
    RECT r = RectOf(area);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// One line of light text across the middle of a black area.
void DrawLine(HDC dc, const Box& area, const std::string& text)
{
    FillBlack(dc, area);
    int size = g_show.frame.preview ? 11 : std::max(14, area.height / 40);
    HFONT font = CreateFontA(-size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Arial");
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(220, 220, 220));
    RECT line = {area.left + 8, area.top, area.left + area.width - 8, area.top + area.height};
    DrawTextA(dc, text.c_str(), -1, &line, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}

// Where the screen's picture goes, whether the fill lies under it, and
// where its caption stands.
SlidePlace PlaceOf(const Screen& screen)
{
    return PlaceSlide(screen.picture.width, screen.picture.height, screen.place.area,
                      g_show.setup->settings.portrait == PORTRAIT_FILL, screen.place.dpi);
}

// The fill (or black) under the picture, into canvas at area (which lies
// inside it).
void DrawUnder(Canvas* canvas, const Box& area, const Screen& screen)
{
    if (!PlaceOf(screen).fill) {
        FillBlack(canvas->dc, area);
        return;
    }
    SmallPicture fill = MakeBackdrop(screen.picture.pixels.data(), screen.picture.width, screen.picture.height,
                                     area.width, area.height);
    GdiFlush();  // GDI's drawing reaches the pixels before they are written here
    StretchSmooth(fill, canvas->bits + static_cast<size_t>(area.top) * canvas->width + area.left, area.width,
                  area.height, canvas->width);
}

// The screen's picture into canvas: under it the fill or black, the
// picture fitted (or where the motion has taken it by progress), the
// caption in a corner.
void ComposeScreen(Canvas* canvas, Screen* screen, int32_t progress, bool forward)
{
    const Box& area = screen->place.area;
    if (!screen->problem.empty()) {
        DrawLine(canvas->dc, area, screen->problem);
        return;
    }
    if (screen->base.dc != nullptr)
        BitBlt(canvas->dc, area.left, area.top, area.width, area.height, screen->base.dc, 0, 0, SRCCOPY);
    else
        DrawUnder(canvas, area, *screen);
    Box place = PlaceOf(*screen).fitted;
    if (g_show.motion)
        place = MotionBox(place, progress, forward);
    int saved = SaveDC(canvas->dc);
    IntersectClipRect(canvas->dc, area.left, area.top, area.left + area.width, area.top + area.height);
    DrawPicture(canvas->dc, screen->picture, place.left, place.top, place.width, place.height);
    RestoreDC(canvas->dc, saved);
    if (!screen->caption.empty())
        DrawCaption(canvas->dc, area, screen->caption, screen->place.dpi);
}

// While the picture moves, what lies under it is drawn once and kept.
void KeepBase(Screen* screen)
{
    FreeCanvas(&screen->base);
    if (!g_show.motion || !screen->problem.empty())
        return;
    HDC reference = g_show.shown.dc;
    const Box& area = screen->place.area;
    if (!MakeCanvas(reference, area.width, area.height, &screen->base))
        return;
    DrawUnder(&screen->base, {0, 0, area.width, area.height}, *screen);
}

uint32_t FreshSeed()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint32_t>(now.QuadPart) ^ GetTickCount() * 2654435761u;
}

// The next picture of the playlist: in order, or the next of the deal,
// whose place is kept for the user's next run (a preview keeps none).
size_t NextPicture()
{
    const ShowSetup& setup = *g_show.setup;
    size_t count = setup.playlist.pictures.size();
    if (!setup.settings.randomOrder) {
        size_t index = g_show.position % count;
        g_show.position = index + 1;
        return index;
    }
    size_t index = DrawFromDeck(&g_show.deck, FreshSeed());
    if (!g_show.frame.preview)
        WriteShufflePlace(setup.title.c_str(), g_show.deck.place);
    return index < count ? index : 0;
}

// Loads the picture for the screen, at its size, with its caption; or the
// line that says why it cannot be shown.
void LoadScreen(Screen* screen, size_t index)
{
    const ShowSetup& setup = *g_show.setup;
    const std::string& name = setup.playlist.pictures[index];
    std::string path = setup.folder + name;
    screen->picture = Picture();  // the last one goes before the next is decoded
    screen->problem.clear();
    screen->caption.clear();
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        screen->problem = "Missing picture: " + path;
    } else {
        screen->picture = LoadPicture(path.c_str(), &screen->place.area, 1);
        if (screen->picture.pixels.empty())
            screen->problem = "Cannot read picture: " + path;
    }
    if (screen->problem.empty()) {
        const std::string& title = index < setup.playlist.titles.size() ? setup.playlist.titles[index] : "";
        screen->caption = CaptionText(setup.settings.caption, title, screen->picture.taken);
    }
    KeepBase(screen);
}

void ComposeSlot(Canvas* canvas, Slot* slot)
{
    for (size_t i : slot->screens)
        ComposeScreen(canvas, &g_show.screens[i], 0, slot->forward);
}

void FinishFade(HWND window)
{
    if (g_show.fadeStep < 0)
        return;
    KillTimer(window, TIMER_FADE);
    const Box& f = g_show.fading;
    BitBlt(g_show.shown.dc, f.left, f.top, f.width, f.height, g_show.to.dc, f.left, f.top, SRCCOPY);
    g_show.fadeStep = -1;
    RECT r = RectOf(f);
    InvalidateRect(window, &r, FALSE);
}

// The slot's next picture: loaded for each of its screens, then faded in
// over its part of the window, or cut to.
void ChangeSlot(HWND window, Slot* slot)
{
    const ShowSetup& setup = *g_show.setup;
    FinishFade(window);
    size_t index = NextPicture();
    for (size_t i : slot->screens)
        LoadScreen(&g_show.screens[i], index);
    slot->forward = !slot->forward;
    DWORD now = GetTickCount();
    const Box& b = slot->bounds;
    if (setup.settings.fade) {
        BitBlt(g_show.from.dc, b.left, b.top, b.width, b.height, g_show.shown.dc, b.left, b.top, SRCCOPY);
        BitBlt(g_show.to.dc, b.left, b.top, b.width, b.height, g_show.shown.dc, b.left, b.top, SRCCOPY);
        ComposeSlot(&g_show.to, slot);
        g_show.fading = b;
        g_show.fadeStep = 0;
        SetTimer(window, TIMER_FADE, FADE_STEP_MS, nullptr);
        slot->movedFrom = now + FADE_STEPS * FADE_STEP_MS;  // it moves once it is wholly there
    } else {
        ComposeSlot(&g_show.shown, slot);
        RECT r = RectOf(b);
        InvalidateRect(window, &r, FALSE);
        slot->movedFrom = now;
    }
}

void ScheduleNext(HWND window)
{
    DWORD now = GetTickCount();
    DWORD wait = 0xFFFFFFFF;
    for (const Slot& slot : g_show.slots) {
        DWORD left = static_cast<int32_t>(slot.dueTick - now) > 0 ? slot.dueTick - now : 0;
        wait = std::min(wait, left);
    }
    SetTimer(window, TIMER_NEXT, std::max<DWORD>(wait, USER_TIMER_MINIMUM), nullptr);
}

void Advance(HWND window)
{
    DWORD periodMs = g_show.setup->settings.seconds * 1000;
    DWORD now = GetTickCount();
    for (Slot& slot : g_show.slots) {
        // A few milliseconds early is on time: timers do not wake exactly.
        if (static_cast<int32_t>(slot.dueTick - now) > 10)
            continue;
        ChangeSlot(window, &slot);
        // From its last due time, so its times do not drift.
        slot.dueTick += periodMs;
        if (static_cast<int32_t>(slot.dueTick - now) <= 0)
            slot.dueTick = now + periodMs;
    }
    ScheduleNext(window);
}

void FadeStep(HWND window)
{
    const Box& f = g_show.fading;
    if (++g_show.fadeStep >= FADE_STEPS) {
        FinishFade(window);
        return;
    }
    BitBlt(g_show.shown.dc, f.left, f.top, f.width, f.height, g_show.from.dc, f.left, f.top, SRCCOPY);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, static_cast<BYTE>(255 * g_show.fadeStep / FADE_STEPS), 0};
    SystemAlphaBlend(g_show.shown.dc, f.left, f.top, f.width, f.height, g_show.to.dc, f.left, f.top, f.width, f.height,
                     blend);
    RECT r = RectOf(f);
    InvalidateRect(window, &r, FALSE);
}

bool Overlaps(const Box& a, const Box& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Stops the motion for the rest of the run: each picture stays fitted.
void DropMotion(HWND window)
{
    KillTimer(window, TIMER_MOTION);
    g_show.motion = false;
    for (Slot& slot : g_show.slots) {
        bool fading = g_show.fadeStep >= 0 && Overlaps(slot.bounds, g_show.fading);
        for (size_t i : slot.screens)
            FreeCanvas(&g_show.screens[i].base);
        if (!fading)
            ComposeSlot(&g_show.shown, &slot);
    }
    InvalidateRect(window, nullptr, FALSE);
}

// One frame of the motion for every screen not fading. The time each
// frame takes to draw is measured: when the last MOTION_MEASURED frames
// took more than MOTION_SLOW_US on average, the display's rate cannot be
// kept and the motion stops rather than stutter.
void MotionFrame(HWND window)
{
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    DWORD now = GetTickCount();
    DWORD periodMs = g_show.setup->settings.seconds * 1000;
    for (Slot& slot : g_show.slots) {
        if (g_show.fadeStep >= 0 && Overlaps(slot.bounds, g_show.fading))
            continue;
        int32_t elapsed = static_cast<int32_t>(now - slot.movedFrom);
        int32_t progress = elapsed <= 0 ? 0 : static_cast<int32_t>(int64_t(elapsed) * MOTION_FULL / periodMs);
        for (size_t i : slot.screens)
            ComposeScreen(&g_show.shown, &g_show.screens[i], progress, slot.forward);
        RECT r = RectOf(slot.bounds);
        InvalidateRect(window, &r, FALSE);
    }
    UpdateWindow(window);
    QueryPerformanceCounter(&end);
    if (g_show.frequency.QuadPart <= 0)
        return;
    g_show.frameMicroseconds[g_show.frames++ % MOTION_MEASURED] =
        (end.QuadPart - start.QuadPart) * 1000000 / g_show.frequency.QuadPart;
    if (g_show.frames < MOTION_MEASURED)
        return;
    int64_t total = 0;
    for (int64_t t : g_show.frameMicroseconds)
        total += t;
    if (total / MOTION_MEASURED > MOTION_SLOW_US)
        DropMotion(window);
}

// Each slot's first picture, and the times they change: each monitor one
// after another over the picture's time, or all at once.
void FirstPictures()
{
    for (Slot& slot : g_show.slots) {
        size_t index = NextPicture();
        for (size_t i : slot.screens)
            LoadScreen(&g_show.screens[i], index);
        ComposeSlot(&g_show.shown, &slot);
    }
}

void StartClock(HWND window)
{
    DWORD now = GetTickCount();
    DWORD periodMs = g_show.setup->settings.seconds * 1000;
    for (Slot& slot : g_show.slots) {
        slot.movedFrom = now;
        slot.dueTick = now + periodMs + g_show.screens[slot.screens[0]].place.staggerMs;
    }
    ScheduleNext(window);
    if (g_show.motion)
        SetTimer(window, TIMER_MOTION, MOTION_FRAME_MS, nullptr);
}

// False when the window's bitmaps cannot be made (a desk of monitors
// larger than the process's memory): the window is not made either.
bool StartShow(HWND window)
{
    const ShowSetup& setup = *g_show.setup;
    HDC reference = GetDC(window);
    bool made = MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.shown);
    if (made && setup.settings.fade)
        made = MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.from) &&
               MakeCanvas(reference, g_show.frame.width, g_show.frame.height, &g_show.to);
    ReleaseDC(window, reference);
    if (!made)
        return false;
    if (!setup.problem.empty()) {
        for (const Screen& screen : g_show.screens)
            DrawLine(g_show.shown.dc, screen.place.area, setup.problem);
        return true;
    }
    if (setup.settings.randomOrder)
        ResumeDeck(&g_show.deck, g_show.frame.preview ? ShufflePlace() : ReadShufflePlace(setup.title.c_str()),
                   static_cast<uint32_t>(setup.playlist.pictures.size()), FreshSeed());
    FirstPictures();
    // The preview stays silent: it is a thumbnail in a settings page.
    if (setup.settings.sound && !g_show.frame.preview) {
        std::vector<std::string> paths;
        for (const std::string& name : setup.playlist.sounds)
            paths.push_back(setup.folder + name);
        StartSounds(window, paths);
    }
    return true;
}

LRESULT CALLBACK ShowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    if (HandleSaverInput(&g_show.frame, window, message, lParam, &result))
        return result;
    switch (message) {
    case WM_CREATE:
        return StartShow(window) ? 0 : -1;
    case WM_TIMER:
        if (wParam == TIMER_NEXT)
            Advance(window);
        else if (wParam == TIMER_FADE)
            FadeStep(window);
        else if (wParam == TIMER_MOTION)
            MotionFrame(window);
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
        const RECT& r = ps.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_show.shown.dc, r.left, r.top, SRCCOPY);
        EndPaint(window, &ps);
        // The first picture gets its whole time: its clock starts when it
        // is first on the screen, after the sounds were opened.
        if (!g_show.clockStarted && g_show.setup->problem.empty() && g_show.shown.dc != nullptr) {
            g_show.clockStarted = true;
            StartClock(window);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        // What is shown, for whoever asks for a copy (a settings page
        // that draws its preview itself, or a test).
        BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, g_show.frame.width, g_show.frame.height, g_show.shown.dc, 0, 0,
               SRCCOPY);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        KillTimer(window, TIMER_NEXT);
        KillTimer(window, TIMER_FADE);
        KillTimer(window, TIMER_SOUND);
        KillTimer(window, TIMER_MOTION);
        StopSounds();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT area, LPARAM data)
{
    auto* monitors = reinterpret_cast<std::vector<MonitorArea>*>(data);
    monitors->push_back({{static_cast<int32_t>(area->left), static_cast<int32_t>(area->top),
                          static_cast<int32_t>(area->right - area->left), static_cast<int32_t>(area->bottom - area->top)},
                         MonitorDpi(monitor)});
    return TRUE;
}

// The monitors as this per-monitor aware process sees them (physical
// pixels), each an area of the window over them all; the slots that
// change together.
void LayOut()
{
    const SlideshowSettings& settings = g_show.setup->settings;
    std::vector<MonitorArea> monitors;
    if (g_show.frame.preview)
        monitors.push_back({{0, 0, g_show.frame.width, g_show.frame.height}, 96});
    else
        EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
    bool each = settings.screens == SCREENS_EACH;
    ScreenLayout layout = LayOutScreens(monitors.data(), monitors.size(), each, settings.seconds * 1000);
    if (layout.screens.empty()) {
        // No monitor reported: the window's own rectangle.
        layout.window = {g_show.frame.origin.x, g_show.frame.origin.y, g_show.frame.width, g_show.frame.height};
        layout.screens.push_back({{0, 0, g_show.frame.width, g_show.frame.height}, 96, 0});
    }
    if (!g_show.frame.preview) {
        g_show.frame.origin = {layout.window.left, layout.window.top};
        g_show.frame.width = layout.window.width;
        g_show.frame.height = layout.window.height;
    }
    for (const ScreenArea& place : layout.screens) {
        Screen screen;
        screen.place = place;
        g_show.screens.push_back(screen);
    }
    for (size_t i = 0; i < g_show.screens.size(); ++i) {
        if (each || g_show.slots.empty())
            g_show.slots.push_back(Slot());
        Slot& slot = g_show.slots.back();
        const Box& a = g_show.screens[i].place.area;
        if (slot.screens.empty()) {
            slot.bounds = a;
        } else {
            int32_t right = std::max(slot.bounds.left + slot.bounds.width, a.left + a.width);
            int32_t bottom = std::max(slot.bounds.top + slot.bounds.height, a.top + a.height);
            slot.bounds.left = std::min(slot.bounds.left, a.left);
            slot.bounds.top = std::min(slot.bounds.top, a.top);
            slot.bounds.width = right - slot.bounds.left;
            slot.bounds.height = bottom - slot.bounds.top;
        }
        slot.screens.push_back(i);
        slot.forward = (g_show.slots.size() % 2) == 0;
    }
}

}  // namespace

int RunShow(HINSTANCE instance, const ShowSetup& setup, HWND parent)
{
    g_show = ShowState();
    g_show.setup = &setup;
    g_show.fadeStep = -1;
    g_show.motion = setup.settings.motion == MOTION_GENTLE;
    QueryPerformanceFrequency(&g_show.frequency);
    if (!PlaceSaverWindow(parent, &g_show.frame))
        return 0;
    LayOut();
    StartPictureLoading();
    HWND window = CreateSaverWindow(instance, g_show.frame, "VistamereSlideshow", setup.title.c_str(), ShowProc,
                                    parent);
    int status = 0;
    if (window == nullptr)
        status = 1;
    else
        RunSaverMessageLoop();
    for (Screen& screen : g_show.screens)
        FreeCanvas(&screen.base);
    g_show.screens.clear();
    FreeCanvas(&g_show.shown);
    FreeCanvas(&g_show.from);
    FreeCanvas(&g_show.to);
    StopPictureLoading();
    return status;
}
