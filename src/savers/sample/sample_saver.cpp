// The sample screen saver the demo installer carries: slow aurora curtains
// over a starry sky and a line of text from its data file. Runs in the
// saver frame: "/s" (full screen), "/c" (settings: it has none) and
// "/p <window>" (preview), and ends on a key, a click or a real mouse move.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "savers/common/saver_data_folder.h"
#include "savers/common/saver_frame.h"
#include "win32/system_dlls.h"

namespace {

// Defaults that hold when the data file is missing or leaves a key out.
struct Settings {
    int stars = 120;
    int speed = 3;
    char message[128] = "Aurora";
};

// Shared state: WinMain fills it before the window exists, and the window procedure reads it.
Settings g_settings;
SaverFrame g_frame;
int g_tick = 0;
POINT g_stars[400];

// Reads <name>.dat from the data folder the installer made for this saver.
void LoadSettings()
{
    char base[MAX_PATH];
    char path[MAX_PATH];
    // The path is <data folder><bare name>.dat; if any step does not fit, the defaults stay.
    if (!OwnBareName(base, sizeof base) || !SaverDataFolder(base, path, sizeof path) ||
        !AppendText(path, sizeof path, base) || !AppendText(path, sizeof path, ".dat"))
        return;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return;
    char line[256];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        // Cuts off the line end so that a message= value carries no newline.
        line[std::strcspn(line, "\r\n")] = '\0';
        // Kept below 400 so the drawing loop stays inside g_stars: stars=450 gives 50.
        if (std::strncmp(line, "stars=", 6) == 0)
            g_settings.stars = std::atoi(line + 6) % 400;
        else if (std::strncmp(line, "speed=", 6) == 0)
            g_settings.speed = std::atoi(line + 6);
        else if (std::strncmp(line, "message=", 8) == 0)
            std::snprintf(g_settings.message, sizeof g_settings.message, "%s", line + 8);
    }
    std::fclose(file);
}

void Paint(HWND window, HDC target)
{
    RECT r;
    GetClientRect(window, &r);
    int w = r.right, h = r.bottom;
    // Draws into an off-screen bitmap and copies it once, so a frame is never shown half drawn.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < h; y += 4) {  // night sky, darker at the top
        // The blue rises from 20 at the top toward 60 at the bottom: at y = h/2 it is 40.
        HBRUSH sky = CreateSolidBrush(RGB(0, 0, 20 + 40 * y / (h ? h : 1)));
        RECT band = {0, y, w, y + 4};
        FillRect(dc, &band, sky);
        DeleteObject(sky);
    }
    for (int i = 0; i < g_settings.stars; ++i)
        SetPixel(dc, g_stars[i].x * w / 1000, g_stars[i].y * h / 1000, RGB(255, 255, 230));
    // A speed of zero or less animates as 1; each timer tick moves the waves by 0.02 times the
    // speed.
    double t = g_tick * 0.02 * (g_settings.speed > 0 ? g_settings.speed : 1);
    for (int curtain = 0; curtain < 3; ++curtain) {  // drifting curtains of light
        for (int x = 0; x < w; x += 3) {
            double wave = std::sin(x * 0.008 + t + curtain * 2.1) + 0.5 * std::sin(x * 0.021 - t * 1.3);
            // The curtains sit at 18%, 25% and 32% of the height, swayed by up to 6% of the height
            // times the wave.
            int top = static_cast<int>(h * (0.18 + 0.07 * curtain + 0.06 * wave));
            int height = static_cast<int>(h * (0.22 + 0.05 * std::sin(x * 0.013 + t * 0.7 + curtain)));
            COLORREF colour = curtain == 0 ? RGB(40, 220, 140) : curtain == 1 ? RGB(30, 170, 190) : RGB(140, 80, 200);
            for (int k = 0; k < height; k += 3) {
                // At its top edge a curtain mixes 60% of its colour into the pixel already there,
                // fading to none at its bottom.
                double fade = 1.0 - static_cast<double>(k) / height;
                COLORREF base = GetPixel(dc, x, top + k);
                SetPixel(dc, x, top + k,
                         RGB(GetRValue(base) + (GetRValue(colour) - GetRValue(base)) * fade * 0.6,
                             GetGValue(base) + (GetGValue(colour) - GetGValue(base)) * fade * 0.6,
                             GetBValue(base) + (GetBValue(colour) - GetBValue(base)) * fade * 0.6));
            }
        }
    }
    HBRUSH hills = CreateSolidBrush(RGB(8, 40, 20));
    RECT ground = {0, h * 85 / 100, w, h};
    FillRect(dc, &ground, hills);
    DeleteObject(hills);
    // The message is written only full screen, never in the preview.
    if (!g_frame.preview) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(220, 240, 255));
        RECT text = {0, h * 88 / 100, w, h};
        DrawTextA(dc, g_settings.message, -1, &text, DT_CENTER | DT_SINGLELINE);
    }
    BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
    // The original bitmap goes back into the memory DC before the bitmap is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

LRESULT CALLBACK SaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result;
    // Input and the cursor go to the shared frame code first; everything else falls through to the
    // switch.
    if (HandleSaverInput(&g_frame, window, message, lParam, &result))
        return result;
    switch (message) {
    case WM_CREATE:
        // Timer 1 fires every 60 ms, about 16 frames a second.
        SetTimer(window, 1, 60, nullptr);
        return 0;
    case WM_TIMER:
        ++g_tick;
        // FALSE asks for no erase, since Paint covers every pixel.
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        Paint(window, dc);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Nonzero reports the background as erased, so the window is not cleared before each
        // Paint.
        return 1;
    case WM_DESTROY:
        KillTimer(window, 1);
        // The quit ends RunSaverMessageLoop in WinMain.
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    RestrictDllSearchToSystemFolder();
    SaverArguments arguments = ParseSaverArguments(commandLine);
    if (arguments.mode == SAVER_SETTINGS) {
        MessageBoxA(nullptr, "This screen saver has no settings to change.", "Aurora Screen Saver",
                    MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    // The preview's parent handle arrives as a number in the arguments.
    HWND parent = arguments.mode == SAVER_PREVIEW ? reinterpret_cast<HWND>(arguments.window) : nullptr;
    // A preview without a parent window has nowhere to draw, so the saver exits.
    if (arguments.mode == SAVER_PREVIEW && parent == nullptr)
        return 0;
    if (!PlaceSaverWindow(parent, &g_frame))
        return 0;
    // Runs after placement, so the frame's preview flag is already set when painting starts.
    LoadSettings();
    // A fixed seed places the stars the same way on every run.
    srand(20261212);
    for (POINT& star : g_stars)
        star = {rand() % 1000, rand() % 800};
    if (CreateSaverWindow(instance, g_frame, "VistamereSampleSaver", "Aurora", SaverProc, parent) == nullptr)
        return 1;
    RunSaverMessageLoop();
    return 0;
}
