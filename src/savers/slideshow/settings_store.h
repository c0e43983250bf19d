// The user's own settings, kept under HKEY_CURRENT_USER in the key named
// by SAVER_SETTINGS_KEY_ROOT and the saver's name. A value that is not
// there (or out of range) leaves the package's setting as it is.
#pragma once
#include "format/playlist.h"

void ReadUserSettings(const char* bareName, SlideshowSettings* settings);
bool WriteUserSettings(const char* bareName, const SlideshowSettings& settings);
