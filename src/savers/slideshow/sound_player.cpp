/*
 * Plays the given paths in turn through MCI under one alias, wrapping to the first after the last.
 * The functions share module state: g_next is the index to try next, g_open tells whether the
 * alias is open, and g_failures counts files in a row that failed. Playback stops once that count
 * equals the number of paths. StartSounds must come first, then SoundFinished on each
 * notification, then PlayNextSound when SoundFinished returns true.
 */
#include "savers/slideshow/sound_player.h"

#include <cstdio>

#include "win32/winmm_calls.h"

namespace {

HWND g_window = nullptr;
std::vector<std::string> g_paths;
size_t g_next = 0;
size_t g_failures = 0;  // files in a row that did not open or play
bool g_open = false;

const char kAlias[] = "vmslideshowsound";

bool Command(const char* text)
{
    return SystemMciSendString(text, nullptr, 0, g_window) == 0;
}

void CloseCurrent()
{
    if (g_open) {
        char text[64];
        std::snprintf(text, sizeof text, "close %s", kAlias);
        Command(text);
    }
    g_open = false;
}

// Opens the file the way the installer's probe does: first the device its
// extension names, then the MPEG video device.
bool OpenSound(const std::string& path)
{
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    // A length of zero means the call failed, and one at or above the buffer size means it did not
    // fit; either way the full path is used.
    const char* element = (length > 0 && length < sizeof shortPath) ? shortPath : path.c_str();
    char text[MAX_PATH + 96];
    std::snprintf(text, sizeof text, "open \"%s\" alias %s", element, kAlias);
    if (Command(text))
        return true;
    std::snprintf(text, sizeof text, "open \"%s\" type mpegvideo alias %s", element, kAlias);
    return Command(text);
}

}  // namespace

void PlayNextSound()
{
    CloseCurrent();
    // With no paths, 0 < 0 ends the loop before the modulo below could divide by zero. Example:
    // three paths that all fail raise g_failures to 3 and stop here.
    while (g_failures < g_paths.size()) {
        const std::string& path = g_paths[g_next];
        g_next = (g_next + 1) % g_paths.size();
        if (OpenSound(path)) {
            g_open = true;
            char text[64];
            std::snprintf(text, sizeof text, "play %s notify", kAlias);
            if (Command(text))
                return;
            CloseCurrent();
        }
        ++g_failures;
    }
}

void StartSounds(HWND window, const std::vector<std::string>& paths)
{
    g_window = window;
    g_paths = paths;
    g_next = 0;
    g_failures = 0;
    PlayNextSound();
}

bool SoundFinished(bool failed)
{
    // Notifications that arrive after CloseCurrent or StopSounds find g_open false and are
    // ignored.
    if (!g_open)
        return false;
    CloseCurrent();
    // A file that ended normally resets the run of failures, so only a full round of consecutive
    // failures stops the sounds.
    g_failures = failed ? g_failures + 1 : 0;
    return g_failures < g_paths.size();
}

void StopSounds()
{
    CloseCurrent();
    g_paths.clear();
}
