/*
 * Forwards MCI commands and strings to WINMM.DLL's ANSI functions, loaded from the system folder
 * on first use and kept in g_winmm. Each call looks its function up again and returns
 * MCIERR_DEVICE_NOT_INSTALLED when it cannot be found.
 */
#include "win32/winmm_calls.h"

#include "win32/system_dlls.h"

namespace {

typedef MCIERROR(WINAPI* MciSendCommandFn)(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR);
typedef MCIERROR(WINAPI* MciSendStringFn)(LPCSTR, LPSTR, UINT, HWND);

// Stays nullptr after a failed load, so the next call tries loading again.
HMODULE g_winmm = nullptr;

FARPROC WinmmFunction(const char* function)
{
    return SystemDllFunction(&g_winmm, "WINMM.DLL", function);
}

}  // namespace

MCIERROR SystemMciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters)
{
    MciSendCommandFn send = reinterpret_cast<MciSendCommandFn>(reinterpret_cast<void*>(WinmmFunction("mciSendCommandA")));
    return send == nullptr ? MCIERR_DEVICE_NOT_INSTALLED : send(device, message, flags, parameters);
}

MCIERROR SystemMciSendString(LPCSTR command, LPSTR returnText, UINT returnSize, HWND callback)
{
    MciSendStringFn send = reinterpret_cast<MciSendStringFn>(reinterpret_cast<void*>(WinmmFunction("mciSendStringA")));
    return send == nullptr ? MCIERR_DEVICE_NOT_INSTALLED : send(command, returnText, returnSize, callback);
}
