// The settings dialog of "/c": seconds per picture, fade, sound and random
// order, starting from the user's settings over the package's.
#pragma once
#include <windows.h>

#include "format/playlist.h"
#include "savers/slideshow/settings_ids.h"

// Shows the dialog; OK stores the settings for this user.
void RunSettingsDialog(HINSTANCE instance, HWND owner, const char* bareName, const SlideshowSettings& package);
