#include "slideshow_saver/sound_player.h"

#include <mmsystem.h>

#include <cstdio>

namespace {

HWND g_window = nullptr;
std::vector<std::string> g_paths;
size_t g_next = 0;
bool g_open = false;

const char kAlias[] = "vmslideshowsound";

bool Command(const char* text)
{
    return mciSendStringA(text, nullptr, 0, g_window) == 0;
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
    const char* element = (length > 0 && length < sizeof shortPath) ? shortPath : path.c_str();
    char text[MAX_PATH + 96];
    std::snprintf(text, sizeof text, "open \"%s\" alias %s", element, kAlias);
    if (Command(text))
        return true;
    std::snprintf(text, sizeof text, "open \"%s\" type mpegvideo alias %s", element, kAlias);
    return Command(text);
}

// Plays the next file that opens; after a whole round in which none did,
// gives up until the show starts again.
void PlayNext()
{
    CloseCurrent();
    for (size_t tries = 0; tries < g_paths.size(); ++tries) {
        const std::string& path = g_paths[g_next];
        g_next = (g_next + 1) % g_paths.size();
        if (!OpenSound(path))
            continue;
        g_open = true;
        char text[64];
        std::snprintf(text, sizeof text, "play %s notify", kAlias);
        if (Command(text))
            return;
        CloseCurrent();
    }
}

}  // namespace

void StartSounds(HWND window, const std::vector<std::string>& paths)
{
    g_window = window;
    g_paths = paths;
    g_next = 0;
    if (!g_paths.empty())
        PlayNext();
}

void SoundFinished()
{
    if (g_open)
        PlayNext();
}

void StopSounds()
{
    CloseCurrent();
    g_paths.clear();
}
