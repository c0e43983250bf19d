// The message pump seen from portable code: long copies call it after their
// first item and then each time their output passes a further multiple of
// PUMP_INTERVAL. The Windows program supplies a hook that drains the message
// queue and says whether the copy must stop (abort requested, unless the
// uninstaller is being written); tests supply their own.
#pragma once

struct PumpHook {
    bool (*pumpAndCheckStop)(void* context);
    void* context;
};

// Calls the hook; no hook never stops.
inline bool PumpAndCheckStop(PumpHook* hook)
{
    return hook != nullptr && hook->pumpAndCheckStop(hook->context);
}
