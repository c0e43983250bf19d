/* Plays the Screen Saver settings page for the preview test: makes a
   borderless window of 320 x 240 pixels at (100, 100) on the screen,
   starts the screen saver given with "/p <window number>", waits for the
   saver's child window in it and keeps the window until a line (or the
   end) comes on stdin while the test looks at the screen, then says on
   stdout what child window the saver made ("child CLASS WIDTHxHEIGHT
   visible|hidden", or "no child") and closes the window. Every wait ends
   on an event; SECONDS only bounds each one, to catch a hang. Usage:
   preview_parent SAVER SECONDS. Exit status: 0 when the saver ended by
   itself once its parent window was gone, 3 when it had to be stopped,
   2 when it could not be started, 1 on a usage error. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) {
        RECT all;
        GetClientRect(window, &all);
        FillRect((HDC)wParam, &all, (HBRUSH)GetStockObject(GRAY_BRUSH));
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

/* Dispatches this thread's messages (the saver's child window sends its
   parent some) until the event is set, or without an event until the
   parent holds a visible child, or until the time is out. */
static void PumpUntil(HWND parent, HANDLE event, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (event == NULL) {
            HWND child = GetWindow(parent, GW_CHILD);
            if (child != NULL && IsWindowVisible(child))
                return;
        }
        if (MsgWaitForMultipleObjects(event != NULL ? 1 : 0, &event, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0 &&
            event != NULL)
            return;
    }
}

static DWORD WINAPI ReadLine(LPVOID event)
{
    char line[16];
    (void)fgets(line, sizeof line, stdin);  /* the end of stdin counts as a line */
    SetEvent((HANDLE)event);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 1;
    WNDCLASSA wc = {0};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleA(NULL);
    wc.lpszClassName = "PreviewParent";
    RegisterClassA(&wc);
    HWND parent = CreateWindowExA(0, wc.lpszClassName, "Preview Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                  100, 100, 320, 240, NULL, NULL, wc.hInstance, NULL);
    if (parent == NULL)
        return 2;
    char command[MAX_PATH + 64];
    snprintf(command, sizeof command, "\"%s\" /p %lu", argv[1], (unsigned long)(ULONG_PTR)parent);
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 2;
    DWORD limit = (DWORD)atoi(argv[2]) * 1000;
    HANDLE looked = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE reader = CreateThread(NULL, 0, ReadLine, looked, 0, NULL);
    PumpUntil(parent, NULL, limit);
    PumpUntil(parent, looked, limit);
    HWND child = GetWindow(parent, GW_CHILD);
    if (child != NULL) {
        char name[64] = "";
        RECT area = {0, 0, 0, 0};
        GetClassNameA(child, name, sizeof name);
        GetClientRect(child, &area);
        printf("child %s %ldx%ld %s\n", name, area.right, area.bottom, IsWindowVisible(child) ? "visible" : "hidden");
    } else {
        printf("no child\n");
    }
    fflush(stdout);
    DestroyWindow(parent);
    int status = 0;
    if (WaitForSingleObject(process.hProcess, limit) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 9);
        status = 3;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (reader != NULL)
        CloseHandle(reader);
    return status;
}
