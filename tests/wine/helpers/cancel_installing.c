/* Clicks Cancel in the installer's "Installing" dialog, as a user would,
   without relying on keyboard focus (which a display without a window
   manager does not hand out reliably). Waits up to the number of seconds
   given for the dialog: a #32770 window that holds the screen-saver line
   (control 1001) and a Cancel button. Prints whether the dialog's OK button
   can be seen, then posts the Cancel click and exits 0; exits 1 when no
   dialog was found in time. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

static HWND found;

static BOOL CALLBACK LookAt(HWND window, LPARAM unused)
{
    (void)unused;
    char name[16];
    if (!IsWindowVisible(window) || GetClassNameA(window, name, sizeof name) == 0 || strcmp(name, "#32770") != 0)
        return TRUE;
    if (GetDlgItem(window, 1001) == NULL || GetDlgItem(window, IDCANCEL) == NULL)
        return TRUE;
    found = window;
    return FALSE;
}

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? atoi(argv[1]) : 60;
    for (int waited = 0; found == NULL && waited < seconds * 10; ++waited) {
        EnumWindows(LookAt, 0);
        if (found == NULL)
            Sleep(100);
    }
    if (found == NULL) {
        printf("no Installing dialog\n");
        return 1;
    }
    HWND ok = GetDlgItem(found, IDOK);
    printf("ok-button-visible=%d\n", ok != NULL && IsWindowVisible(ok) ? 1 : 0);
    fflush(stdout);
    /* Posted, not sent: the question the click brings up is modal, and a
       sent message would not return until it is answered. */
    HWND cancel = GetDlgItem(found, IDCANCEL);
    PostMessageA(found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)cancel);
    return 0;
}
