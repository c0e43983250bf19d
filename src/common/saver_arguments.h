// How Windows starts a screen saver, read the same way by every saver:
//   /s                 full screen (also with no argument: the installer
//                      starts a new saver that way to show it)
//   /p <window>        a live preview inside that window
//   /c[:window]        the settings, owned by that window when one is named
// "-" may stand for "/", the letter may be upper case, and the window
// number may follow a colon or blanks ("/p:1234" and "/p 1234" alike).
#pragma once
#include <cstdint>

enum SaverMode { SAVER_FULL_SCREEN, SAVER_PREVIEW, SAVER_SETTINGS };

struct SaverArguments {
    SaverMode mode;
    uintptr_t window;  // the preview's parent or the settings' owner; 0 when none is named
};

SaverArguments ParseSaverArguments(const char* commandLine);
