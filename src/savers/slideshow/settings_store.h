// The user's own settings, kept under HKEY_CURRENT_USER in the key named
// by SAVER_SETTINGS_KEY_ROOT and the saver's name. A value that is not
// there (or out of range) leaves the package's setting as it is.
#pragma once
#include "common/shuffle_deck.h"
#include "format/playlist.h"

void ReadUserSettings(const char* bareName, SlideshowSettings* settings);
bool WriteUserSettings(const char* bareName, const SlideshowSettings& settings);

// Where the shuffled order stopped, kept beside the settings (DWORD values
// ShuffleCount, ShuffleSeed, ShuffleNext, ShuffleAvoid), so the next run
// goes on from there. None kept reads as a fresh place.
ShufflePlace ReadShufflePlace(const char* bareName);
void WriteShufflePlace(const char* bareName, const ShufflePlace& place);
