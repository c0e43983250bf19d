/*
 * Shows the licence text stored at the start of the manifest and the ordering dialog. Each dialog
 * is centred on the screen and closed by OK or Cancel.
 */
#include "installer/shell/dialogs.h"

#include "installer/engine/open_package.h"

void CenterDialogOnScreen(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    // For a 400-pixel-wide dialog on a 1024-pixel screen, x is 512 - 200 = 312.
    int x = screenWidth / 2 - width / 2;
    int y = screenHeight / 2 - height / 2;
    MoveWindow(dialog, x, y, width, height, FALSE);
}

// Both dialogs end on command 1 or 2 (the whole wParam: a button click,
// Enter, Esc or the close box).
static INT_PTR EndOnOkOrCancel(HWND dialog, WPARAM wParam)
{
    if (wParam != IDOK && wParam != IDCANCEL)
        return FALSE;
    // The command id becomes the dialog result, so IDOK means accepted.
    EndDialog(dialog, static_cast<INT_PTR>(wParam));
    return TRUE;
}

BOOL ShowLicense(HINSTANCE instance)
{
    HFILE package = OpenPackage();
    if (package == HFILE_ERROR)
        return TRUE;
    BOOL result = TRUE;
    BYTE two[2];
    UINT length = 0;
    // The first two bytes are a little-endian length, so 0x34, 0x12 give 0x1234. A zero length or
    // a failed read means there is no licence, and the run goes on.
    if (_lread(package, two, 2) == 2)
        length = two[0] | (two[1] << 8);
    if (length == 0) {
        _lclose(package);
        return TRUE;
    }
    // One extra zeroed byte keeps the text NUL-terminated.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, length + 1);
    if (block == nullptr) {
        _lclose(package);
        return TRUE;
    }
    char* text = static_cast<char*>(GlobalLock(block));
    if (text == nullptr) {
        GlobalFree(block);
        _lclose(package);
        return TRUE;
    }
    // The text stays locked while the modal dialog runs, since the edit control is filled from it
    // in WM_INITDIALOG.
    if (_lread(package, text, length) == length)
        result = DialogBoxParamA(instance, MAKEINTRESOURCEA(DIALOG_LICENCE), nullptr, LicenseDlgProc,
                                 reinterpret_cast<LPARAM>(text)) == IDOK;
    GlobalUnlock(block);
    GlobalFree(block);
    _lclose(package);
    return result;
}

INT_PTR CALLBACK LicenseDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND edit = GetDlgItem(dialog, CONTROL_LICENCE_TEXT);
        SetDlgItemTextA(dialog, CONTROL_LICENCE_TEXT, reinterpret_cast<const char*>(lParam));
        CenterDialogOnScreen(dialog);
        SetFocus(edit);
        // Posted, so it runs after the dialog manager has selected the text.
        PostMessageA(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
        // Returns FALSE because focus was set here; TRUE would let the dialog manager move it.
        return FALSE;
    }
    case WM_COMMAND:
        return EndOnOkOrCancel(dialog, wParam);
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK OrderInfoDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        CenterDialogOnScreen(dialog);
        // TRUE lets the dialog manager give focus to the first control.
        return TRUE;
    case WM_COMMAND:
        return EndOnOkOrCancel(dialog, wParam);
    default:
        return FALSE;
    }
}
