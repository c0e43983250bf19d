/*
 * Each media file is tried with the multimedia control interface, and any file that no device
 * opens is added to the shared missing-media list. The screen saver is made active only while that
 * list is still empty, so ProbeMediaSupport must run for every file before ActivateScreenSaver is
 * called.
 */
#include "installer/engine/media_support.h"

#include <windows.h>

#include "installer/engine/install_state.h"
#include "common/missing_media.h"
#include "win32/winmm_calls.h"

void ProbeMediaSupport(const char* mediaPath)
{
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(mediaPath, shortPath, sizeof shortPath);
    // The short form is used only when it fits; a zero or too-large length falls back to the given
    // path.
    const char* element = (length > 0 && length < sizeof shortPath) ? shortPath : mediaPath;
    MCI_OPEN_PARMSA open = {};
    char deviceType[] = "MPEGVideo";
    open.lpstrDeviceType = deviceType;
    open.lpstrElementName = element;
    // First the device the extension maps to, then the MPEG video device.
    MCIERROR result = SystemMciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (result != 0)
        result = SystemMciSendCommand(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open));
    if (result == 0) {
        MCI_GENERIC_PARMS close = {};
        // A device that opened is closed at once, since the probe only needs to know that it
        // opens.
        SystemMciSendCommand(open.wDeviceID, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&close));
        return;
    }
    AddMissingMedia(g_state.missingMedia, sizeof g_state.missingMedia, mediaPath);
}

void ActivateScreenSaver(const char* screenSaverPath)
{
    if (g_state.missingMedia[0] != '\0')
        return;
    char shortPath[MAX_PATH];
    DWORD length = GetShortPathNameA(screenSaverPath, shortPath, sizeof shortPath);
    // Without a short form the long path still names the right file.
    const char* value = (length > 0 && length < sizeof shortPath) ? shortPath : screenSaverPath;
    // Writes SCRNSAVE.EXE under [boot] in system.ini, then turns the screen saver on and saves
    // that setting too.
    WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", value, "system.ini");
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, SPIF_UPDATEINIFILE);
}
