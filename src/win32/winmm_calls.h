// The multimedia control interface, from WINMM.DLL in the system folder
// (it is not one of the KnownDLLs, so it is never imported statically).
#pragma once
#include <windows.h>
#include <mmsystem.h>

// mciSendCommandA and mciSendStringA with the same arguments and results;
// MCIERR_DEVICE_NOT_INSTALLED when WINMM.DLL cannot be loaded.
MCIERROR SystemMciSendCommand(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
MCIERROR SystemMciSendString(LPCSTR command, LPSTR returnText, UINT returnSize, HWND callback);
