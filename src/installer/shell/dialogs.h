// The licence and ordering-information dialogs.
#pragma once
#include <windows.h>

enum { DIALOG_ORDER_INFO = 104, DIALOG_LICENCE = 106, CONTROL_LICENCE_TEXT = 1009 };

// TRUE to go on (accepted, or nothing to show), FALSE when declined.
BOOL ShowLicense(HINSTANCE instance);
INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK OrderInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void CenterDialogOnScreen(HWND dialog);
