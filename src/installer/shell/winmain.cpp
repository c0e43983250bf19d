// Program entry: decide the run mode, register the host window class and
// create the host window, inside whose WM_CREATE the installation runs.
#include <windows.h>

#include "common/command_line.h"
#include "installer/engine/install_state.h"
#include "installer/shell/host_window.h"
#include "win32/system_dlls.h"

enum { ICON_INSTALLER = 101 };

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    RestrictDllSearchToSystemFolder();
    if (IsSilentSwitch(lpCmdLine))
        g_state.runMode = RUN_SILENT;

    if (hPrevInstance == nullptr) {
        WNDCLASSA wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = InstallerWndProc;
        wc.cbClsExtra = 0;
        wc.cbWndExtra = 0;
        wc.hInstance = hInstance;
        wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(ICON_INSTALLER));
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = nullptr;
        wc.lpszClassName = HOST_CLASS_NAME;
        RegisterClassA(&wc);
    }
    g_state.instance = hInstance;

    HWND hwnd = CreateWindowExA(0, HOST_CLASS_NAME, "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                hInstance, nullptr);
    ShowWindow(hwnd, nCmdShow);
    UpdateWindow(hwnd);

    // A window that failed before WM_CREATE posted no quit message; the
    // message loop would then wait for ever.
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
        return g_state.exitStatus;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}
