/* Finds the installer's "Installing" dialog from inside the same Wine
   session, and with "cancel" clicks its Cancel button as a user would,
   without relying on keyboard focus (which a display without a window
   manager does not hand out reliably to a window without a title bar).
   Usage: installing_dialog find SECONDS
          installing_dialog cancel SECONDS FILE
   Waits up to SECONDS for a shown #32770 window that holds the screen-saver
   line (control 1001) and a Cancel button, prints whether its OK button
   can be seen, and exits 0; exits 1 when no such dialog came in time. With
   "find" it then waits up to SECONDS more for the dialog to close (exit 3
   if it stays): the dialog bears the installer's caption, like the box
   that follows it, so whoever waits for that box must first know this one
   is gone. With "cancel" it clicks once FILE exists, so that the click
   lands while that file is being written. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
    int cancel = argc == 4 && strcmp(argv[1], "cancel") == 0;
    if (!cancel && !(argc == 3 && strcmp(argv[1], "find") == 0))
        return 2;
    int tenths = atoi(argv[2]) * 10;
    /* Looked for every 10 ms: on a fast machine the dialog may be up for
       only a tenth of a second. */
    for (int waited = 0; found == NULL && waited < tenths * 10; ++waited) {
        EnumWindows(LookAt, 0);
        if (found == NULL)
            Sleep(10);
    }
    if (found == NULL) {
        printf("no Installing dialog\n");
        return 1;
    }
    HWND ok = GetDlgItem(found, IDOK);
    printf("ok-button-visible=%d\n", ok != NULL && IsWindowVisible(ok) ? 1 : 0);
    fflush(stdout);
    if (cancel) {
        /* A user's click is input, which the dialog reads only after the
           start command it posts to itself as it opens; a posted click
           could overtake that command, so it also waits for the run to be
           under way. Posted, not sent: the question the click brings up is
           modal, and a sent message would not return until it is answered. */
        for (int waited = 0; GetFileAttributesA(argv[3]) == INVALID_FILE_ATTRIBUTES && waited < tenths * 10;
             ++waited)
            Sleep(10);
        PostMessageA(found, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(found, IDCANCEL));
        return 0;
    }
    for (int waited = 0; IsWindow(found) && IsWindowVisible(found); ++waited) {
        if (waited >= tenths * 10) {
            printf("the Installing dialog stayed\n");
            return 3;
        }
        Sleep(10);
    }
    return 0;
}
