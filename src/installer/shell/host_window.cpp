/*
 * The host window's WM_CREATE runs the whole installation and then fails the creation; WM_DESTROY
 * hands the saved exit status to the message loop.
 */
#include "installer/shell/host_window.h"

#include "installer/engine/install_state.h"

LRESULT CALLBACK InstallerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        OnHostCreate();
        return -1;  // refuse the creation whatever the outcome
    case WM_DESTROY:
        PostQuitMessage(g_state.exitStatus);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
