// Plays the slideshow's sounds one after another through MCI, the
// interface the installer probes each media file with, and starts over
// after the last. A file that will not open or play is skipped silently.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// Starts with the first file (full paths); MCI tells window when each one
// ends, and the window hands that on to SoundFinished.
void StartSounds(HWND window, const std::vector<std::string>& paths);

// For MM_MCINOTIFY: closes the file that ended. True when the next one
// should follow (the window calls PlayNextSound a moment later, so that a
// file that fails at once cannot flood its message queue). After a whole
// round of files that failed, the sounds stop.
bool SoundFinished(bool failed);
void PlayNextSound();
void StopSounds();
