// Asks the multimedia control interface whether each media file can be
// played, and makes the new screen saver the active one when all can.
#pragma once

void ProbeMediaSupport(const char* mediaPath);
void ActivateScreenSaver(const char* screenSaverPath);
