// The order of one installation, run inside the host window's WM_CREATE.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "common/format_thousands.h"
#include "installer/engine/install_state.h"
#include "installer/engine/installation_run.h"
#include "format/naming.h"
#include "installer/engine/whole_package_check.h"
#include "installer/engine/open_package.h"
#include "installer/shell/checks.h"
#include "installer/shell/dialogs.h"
#include "installer/shell/host_window.h"

// The page opened in the browser when the user accepts the missing-media offer.
#define MEDIA_DOWNLOAD_PAGE "http://www.microsoft.com/windows/windowsmedia/download/"

// A damaged package never gets as far as a prompt or a written byte. The
// check walks the whole record table, so it also leaves the total package
// size for the disk-space check and the confirmation.
static bool RefuseDamagedPackage()
{
    PackageSummary summary;
    PackageStatus status = CheckWholePackage(&summary);
    if (status == PACKAGE_OK) {
        // Past 4 GiB the disk-space check asks for the most it can say.
        g_state.totalPackageSize =
            summary.totalSize > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(summary.totalSize);
        return false;
    }
    // The exit status is set before any message, so a run without interaction reports it too.
    g_state.exitStatus = EXIT_DAMAGED_PACKAGE;
    if (IsInteractive()) {
        char message[512];
        std::snprintf(message, sizeof message,
                      "This installer is damaged and cannot be used: %s.\r\n\r\n"
                      "Nothing was installed. Please download the installer again.",
                      PackageStatusText(status));
        MessageBoxA(nullptr, message, "Damaged Installer", MB_OK | MB_ICONERROR);
    }
    return true;
}

static void OpenWithShell(const char* file, const char* parameters, int show)
{
    SHELLEXECUTEINFOA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.lpVerb = "open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = show;
    // Only a failed page opening is reported; a failed uninstaller launch, which passes
    // parameters, is silent.
    if (!ShellExecuteExA(&info) && parameters == nullptr)
        MessageBoxA(nullptr, "Could not connect to this site.", file, MB_ICONERROR);
}

static void ReportFailedFiles(const char* caption)
{
    // Failed files are listed only in interactive runs, and only when any were recorded.
    if (g_state.failedFiles[0] == '\0' || !IsInteractive())
        return;
    char message[1200];
    std::snprintf(message, sizeof message, "These files could not be installed:\r\n\r\n%s", g_state.failedFiles);
    MessageBoxA(nullptr, message, caption, MB_OK | MB_ICONERROR);
}

static void ReportMissingMedia()
{
    char message[1024];
    std::snprintf(message, sizeof message,
                  "The following file types are not currently supported by your Windows media player:\r\n\r\n"
                  "%s\r\nThese file types must be supported before you can run this file.  Click on the OK "
                  "button below to download a copy from " MEDIA_DOWNLOAD_PAGE
                  ".  If you wish to get this file at a later time, click Cancel.",
                  g_state.missingMedia);
    // OK opens the download page maximized; Cancel only closes the message.
    if (MessageBoxA(nullptr, message, "Missing support codecs", MB_OKCANCEL) == IDOK)
        OpenWithShell(MEDIA_DOWNLOAD_PAGE, nullptr, SW_SHOWMAXIMIZED);
}

static void StartInstalledScreenSaver()
{
    char directory[MAX_PATH];
    UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    if (length > 0 && length < sizeof directory) {
        char path[MAX_PATH];
        // The bare file name is replaced by its full path in the Windows directory, so Ocean.scr
        // becomes C:\WINDOWS\Ocean.scr. If the full path does not fit, the bare name stays.
        if (CopyText(path, sizeof path, directory) && AppendBackslashIfMissing(path, sizeof path) &&
            AppendText(path, sizeof path, g_state.screenSaverFileName))
            CopyText(g_state.screenSaverFileName, sizeof g_state.screenSaverFileName, path);
    }
    char shortPath[MAX_PATH];
    // A short path has no spaces, so WinExec cannot split it into a command and arguments; when no
    // short form exists, nothing is started.
    length = GetShortPathNameA(g_state.screenSaverFileName, shortPath, sizeof shortPath);
    if (length > 0 && length < sizeof shortPath)
        WinExec(shortPath, SW_SHOW);
}

// The order is: package check, name, replace and space checks, confirmation, licence, then the
// installing dialog and the reports. Each early return ends the installation with the exit status
// set so far.
void OnHostCreate()
{
    if (RefuseDamagedPackage())
        return;
    // The name stays as it was when the package cannot be read.
    ReadScreenSaverName(g_state.screenSaverName);
    // The name is trimmed before the checks, so the existing-file check
    // tests the name that will be installed.
    TrimTrailingBlanks(g_state.screenSaverName);
    if (!CheckExistingScreenSaver() || !CheckDiskSpace())
        return;

    char caption[256];
    std::snprintf(caption, sizeof caption, "%s Screen Saver Installation", g_state.screenSaverName);
    // For a name of Ocean this gives Ocean.scr, the name from which the uninstall key path is
    // derived.
    CopyText(g_state.screenSaverFileName, sizeof g_state.screenSaverFileName, g_state.screenSaverName);
    AppendText(g_state.screenSaverFileName, sizeof g_state.screenSaverFileName, ".scr");

    char directory[MAX_PATH] = "";
    UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory)
        directory[0] = '\0';
    _strupr(directory);  // the C locale changes only a-z
    char total[THOUSANDS_BUFFER_SIZE + 4];
    FormatThousands(g_state.totalPackageSize, total);
    char message[512 + MAX_PATH];
    std::snprintf(message, sizeof message,
                  "This program will install %s Screen Saver to %s and will make it your default Screen Saver.  "
                  "This installation will take %s bytes.",
                  g_state.screenSaverName, directory, total);
    // Without interaction, the confirmation is skipped and the run goes on.
    if (IsInteractive() && MessageBoxA(nullptr, message, caption, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return;
    if (!ShowLicense(g_state.instance))
        return;

    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    INT_PTR result = DialogBoxParamA(g_state.instance, MAKEINTRESOURCEA(DIALOG_INSTALLING), nullptr,
                                     InstallDialogProc, 0);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    // DialogBoxParam returns -1 when the dialog could not be created.
    if (result == -1) {
        g_state.exitStatus = EXIT_FILES_FAILED;
        if (IsInteractive())
            MessageBoxA(nullptr, "The installation window could not be opened. Nothing was installed.", caption,
                        MB_OK | MB_ICONERROR);
        return;
    }
    // A dialog result of IDCANCEL ends the sequence with no report and no follow-up dialog.
    if (result == IDCANCEL)
        return;

    if (g_state.abortRequested) {
        // The uninstaller clears up the partial installation, when it was
        // itself written whole.
        if (g_state.uninstallerInstalled) {
            char uninstaller[MAX_PATH];
            if (CopyText(uninstaller, sizeof uninstaller, g_state.dataFolder) &&
                AppendText(uninstaller, sizeof uninstaller, UNINSTALLER_FILE_NAME))
                OpenWithShell(uninstaller, "/s", SW_SHOWNORMAL);
        }
        return;
    }
    ReportFailedFiles(caption);
    // When media are missing, their report replaces the completion message and is shown even
    // without interaction; otherwise, the completion message appears only when no file failed.
    if (g_state.missingMedia[0] != '\0')
        ReportMissingMedia();
    else if (!IsInteractive())
        return;
    else if (g_state.failedFiles[0] == '\0')
        MessageBoxA(nullptr, "Installation Complete!", caption, MB_ICONWARNING);
    if (!IsInteractive())
        return;
    DialogBoxParamA(g_state.instance, MAKEINTRESOURCEA(DIALOG_ORDER_INFO), nullptr, OrderInfoDlgProc, 0);
    // The new screen saver is started only when it was installed and every media file can be
    // played, matching the rule in ActivateScreenSaver.
    if (g_state.missingMedia[0] != '\0' || !g_state.screenSaverInstalled)
        return;
    StartInstalledScreenSaver();
}
