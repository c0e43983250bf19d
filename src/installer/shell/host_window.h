// The hidden host window whose creation carries the whole installation.
#pragma once
#include <windows.h>

#define HOST_CLASS_NAME "VarnInst"

LRESULT CALLBACK InstallerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The installation sequence, run inside WM_CREATE.
void OnHostCreate();
