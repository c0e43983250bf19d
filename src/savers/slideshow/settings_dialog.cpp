/*
 * Runs the modal settings dialog. RunSettingsDialog overlays the stored user settings on the
 * package's, then hands the result to SettingsProc, which keeps it in the dialog's user data.
 * CHOICE_LISTS drives the combo boxes in both directions, and OK writes the result through
 * WriteUserSettings.
 */
#include "savers/slideshow/settings_dialog.h"

#include <cstdio>

#include "savers/slideshow/settings_store.h"

namespace {

// Lives on RunSettingsDialog's stack for the whole modal loop; shown is what the dialog opens
// with, and package is what Package Defaults restores.
struct DialogState {
    const char* bareName;
    SlideshowSettings package;  // the package's own, for "Package Defaults"
    SlideshowSettings shown;
};

// The settings chosen from a list, each list's lines in the order of the
// setting's values.
struct ChoiceList {
    int id;
    uint8_t SlideshowSettings::*field;
    const char* lines[4];
};

// Each line's index is the stored value of its field, so a selection number is copied straight
// into or out of the field; unused slots are null and are skipped.
const ChoiceList CHOICE_LISTS[] = {
    {IDC_PORTRAIT, &SlideshowSettings::portrait, {"Fill the screen behind them", "Black bands"}},
    {IDC_SCREENS, &SlideshowSettings::screens, {"Each its own picture", "The same picture on all"}},
    {IDC_CAPTION, &SlideshowSettings::caption, {"None", "Date taken", "File name", "Date and file name"}},
    {IDC_MOTION, &SlideshowSettings::motion, {"None", "Gentle zoom and pan"}},
};

void FillChoiceLists(HWND dialog)
{
    for (const ChoiceList& list : CHOICE_LISTS)
        for (const char* line : list.lines)
            if (line != nullptr)
                SendDlgItemMessageA(dialog, list.id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

void ShowSettings(HWND dialog, const SlideshowSettings& s)
{
    for (const ChoiceList& list : CHOICE_LISTS)
        SendDlgItemMessageA(dialog, list.id, CB_SETCURSEL, s.*list.field, 0);
    SetDlgItemInt(dialog, IDC_SECONDS, s.seconds, FALSE);
    CheckDlgButton(dialog, IDC_FADE, s.fade ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SOUND, s.sound ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_RANDOM, s.randomOrder ? BST_CHECKED : BST_UNCHECKED);
}

// False (and the seconds field selected) when the number is out of range.
bool TakeSettings(HWND dialog, SlideshowSettings* s)
{
    BOOL ok = FALSE;
    // Unsigned read: a minus sign or a non-digit makes ok false, and EM_LIMITTEXT keeps the text
    // to four digits.
    UINT seconds = GetDlgItemInt(dialog, IDC_SECONDS, &ok, FALSE);
    if (!ok || seconds < PLAYLIST_MIN_SECONDS || seconds > PLAYLIST_MAX_SECONDS) {
        MessageBoxA(dialog, "Enter a number of seconds from 1 to 3600.", "Slideshow Settings",
                    MB_OK | MB_ICONEXCLAMATION);
        HWND field = GetDlgItem(dialog, IDC_SECONDS);
        SetFocus(field);
        SendMessageA(field, EM_SETSEL, 0, -1);
        return false;
    }
    // Nothing is written to s until the seconds pass, so a refused OK leaves the caller's copy
    // untouched.
    s->seconds = seconds;
    s->fade = IsDlgButtonChecked(dialog, IDC_FADE) == BST_CHECKED;
    s->sound = IsDlgButtonChecked(dialog, IDC_SOUND) == BST_CHECKED;
    s->randomOrder = IsDlgButtonChecked(dialog, IDC_RANDOM) == BST_CHECKED;
    for (const ChoiceList& list : CHOICE_LISTS) {
        LRESULT line = SendDlgItemMessageA(dialog, list.id, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; that, or an index past the list's lines,
        // keeps the field's earlier value.
        if (line >= 0 && line < 4 && list.lines[line] != nullptr)
            s->*list.field = static_cast<uint8_t>(line);
    }
    return true;
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Zero until WM_INITDIALOG stores the pointer; only WM_COMMAND reads state, so earlier
    // messages never touch it.
    DialogState* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<DialogState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        char title[MAX_PATH + 32];
        std::snprintf(title, sizeof title, "%s Settings", state->bareName);
        SetWindowTextA(dialog, title);
        SendDlgItemMessageA(dialog, IDC_SECONDS, EM_LIMITTEXT, 4, 0);
        FillChoiceLists(dialog);
        ShowSettings(dialog, state->shown);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            // Starts from shown, so any field without a control keeps its value; a refused number
            // keeps the dialog open.
            SlideshowSettings chosen = state->shown;
            if (!TakeSettings(dialog, &chosen))
                return TRUE;
            // A failed save is reported, but the dialog still closes.
            if (!WriteUserSettings(state->bareName, chosen))
                MessageBoxA(dialog, "The settings could not be saved.", "Slideshow Settings", MB_OK | MB_ICONSTOP);
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_PACKAGE_DEFAULTS:
            // Only the controls change; nothing is stored until OK.
            ShowSettings(dialog, state->package);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

void RunSettingsDialog(HINSTANCE instance, HWND owner, const char* bareName, const SlideshowSettings& package)
{
    DialogState state = {bareName, package, package};
    // Values that are missing or out of range leave the package's in place.
    ReadUserSettings(bareName, &state.shown);
    DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_SETTINGS), owner, SettingsProc, reinterpret_cast<LPARAM>(&state));
}
