// The message pump of long copies: keeps the "Installing" dialog alive and
// lets its Cancel button be handled while files are written.
#pragma once
#include "common/pump.h"

void PumpMessages();

// The hook the copies call: pumps, then says whether to stop (abort
// requested and the uninstaller not in progress).
PumpHook InstallerPumpHook();
