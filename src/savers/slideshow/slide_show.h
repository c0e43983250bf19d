// The show itself: the pictures of the playlist one after another, each
// fitted to every monitor (or to the preview window), with a cut or a short
// fade, and the sounds behind them. When the data file is missing or
// cannot be shown, or a picture cannot be read, the screen is black with
// one line of text that says what is missing.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "format/playlist.h"

struct ShowSetup {
    std::string folder;               // the data folder, ending in a backslash
    Playlist playlist;                // pictures and sounds by installed name
    SlideshowSettings settings;       // the package's, then the user's
    std::string problem;              // non-empty: show only this line
    std::string title;                // of the full-screen window
};

// Runs the show full screen over every monitor (parent nullptr) or as a
// live thumbnail inside parent; returns when it ends.
int RunShow(HINSTANCE instance, const ShowSetup& setup, HWND parent);
