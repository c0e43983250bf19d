/*
 * Empties the thread's message queue between copy steps and turns a requested abort into the stop
 * answer that the copy hook gives.
 */
#include "installer/engine/pump_messages.h"

#include "installer/engine/install_state.h"

void PumpMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // IsDialogMessage handles the dialog's keyboard navigation, such as Tab and Enter, so
        // those messages are not dispatched again.
        if (!IsDialogMessageA(g_state.installingDialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

static bool PumpAndCheckAbort(void*)
{
    PumpMessages();
    return g_state.abortRequested && !g_state.uninstallerInProgress;
}

PumpHook InstallerPumpHook()
{
    PumpHook hook = {PumpAndCheckAbort, nullptr};
    return hook;
}
