/*
 * Runs the installation from the progress dialog. Registry access is checked, then every
 * destination must fit MAX_PATH and the data folder chain must be prepared before anything is
 * written. The package's records are then walked in order, each decoded or copied raw to its
 * destination and appended to the install log; failures gather in g_state.failedFiles with a
 * non-zero exit status, and the uninstaller record decides whether the uninstall entry is
 * registered or removed. The dialog posts itself IDOK on creation to start the run, while Cancel
 * only sets the abort flag.
 */
#include "installer/engine/installation_run.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "installer/engine/install_state.h"
#include "installer/engine/pump_messages.h"
#include "installer/engine/extract_packed_file.h"
#include "installer/engine/fresh_file.h"
#include "installer/engine/destinations.h"
#include "installer/engine/media_support.h"
#include "common/missing_media.h"
#include "format/naming.h"
#include "installer/engine/registration.h"
#include "installer/engine/open_package.h"

// Copies a stored record's bytes unchanged, one RAW_COPY_BLOCK read at a time from the record's
// offset, writing no more than storedSize bytes; the file is complete only when every byte was
// written and the handle closed.
DecodeOutcome CopyRawRecord(HFILE manifest, const PackageRecord* record, const char* destination, char* buffer)
{
    _llseek(manifest, static_cast<LONG>(record->dataOffset), FILE_BEGIN);
    HANDLE output = CreateFreshFile(destination);
    DWORD total = 0, threshold = 0, written = 0;
    PumpHook pump = InstallerPumpHook();
    bool aborted = false;
    UINT n;
    do {
        n = _lread(manifest, buffer, RAW_COPY_BLOCK);
        // A read error counts as the end of data; the short file is then caught when written is
        // compared with storedSize.
        if (n == static_cast<UINT>(HFILE_ERROR))
            n = 0;
        total += n;
        // The last read may run past the record. Example: storedSize 10 and reads of 8 and 8 give
        // total 16, so part is 8 - (16 - 10) = 2, 10 bytes are written, and the loop ends because
        // total exceeds storedSize.
        UINT part = total > record->storedSize ? n - (total - record->storedSize) : n;
        DWORD wrote = 0;
        // A failed or short write is not counted, yet the loop goes on reading so the pump and the
        // abort check still run.
        if (output != INVALID_HANDLE_VALUE && part > 0 && WriteFile(output, buffer, part, &wrote, nullptr) &&
            wrote == part)
            written += part;
        // The pump runs once total passes threshold, which then moves up by PUMP_INTERVAL, not
        // after every block.
        if (total > threshold) {
            if (PumpAndCheckStop(&pump)) {
                aborted = true;
                break;
            }
            threshold += PUMP_INTERVAL;
        }
    } while (n != 0 && total <= record->storedSize);
    if (output == INVALID_HANDLE_VALUE)
        return DECODE_OPEN_FAILED;
    bool closed = CloseHandle(output) != 0;
    // An abort wins over a write failure, so the partial file stays off the failure list.
    if (aborted)
        return DECODE_ABORTED;
    return closed && written == record->storedSize ? DECODE_COMPLETE : DECODE_WRITE_FAILED;
}

// Remembers a destination that could not be installed whole.
static void NoteFailure(const char* destination)
{
    // When the name and line end do not fit, a "..." line ends the list instead, written at its
    // end or, lacking room there, over its tail. Example: with 1020 bytes used, 1020 + 6 exceeds
    // 1024, so it goes at 1018 and fills the buffer to its NUL.
    if (!AppendText(g_state.failedFiles, sizeof g_state.failedFiles, destination) ||
        !AppendText(g_state.failedFiles, sizeof g_state.failedFiles, "\r\n")) {
        const char more[] = "...\r\n";
        size_t n = std::strlen(g_state.failedFiles);
        if (n + sizeof more > sizeof g_state.failedFiles)
            n = sizeof g_state.failedFiles - sizeof more;
        std::memcpy(g_state.failedFiles + n, more, sizeof more);
    }
    g_state.exitStatus = EXIT_FILES_FAILED;
}

// Reads from the manifest's first byte to the first record.
static bool ReachRecordTable(HFILE manifest, uint16_t* mediaNumberBase)
{
    ByteSource source = MakeHandleSource(&manifest);
    ManifestHeader header;
    if (ReadManifestHeader(&source, &header) != PACKAGE_OK)
        return false;
    *mediaNumberBase = header.mediaNumberBase;
    return true;
}

static bool ReadNextRecord(HFILE manifest, PackageRecord* record)
{
    uint8_t raw[RECORD_SIZE];
    if (_lread(manifest, raw, RECORD_SIZE) != RECORD_SIZE)
        return false;
    ParseRecord(raw, record);
    // A short read or a record with stored size zero ends the table.
    return record->storedSize != 0;
}

// Every destination must fit in MAX_PATH before anything is written.
static bool AllDestinationsFit(const char* screenSaverPath, const char* bareName)
{
    HFILE manifest = OpenPackage();
    if (manifest == HFILE_ERROR)
        return false;
    uint16_t base = 0;
    bool fits = ReachRecordTable(manifest, &base);
    PackageRecord record;
    // Uses the same index and naming as the install loop; the first destination that does not fit
    // stops the walk.
    for (uint32_t index = 0; fits && ReadNextRecord(manifest, &record); ++index) {
        char destination[MAX_PATH];
        fits = RecordDestination(index, &record, base, screenSaverPath, g_state.dataFolder, bareName, destination,
                                 sizeof destination);
    }
    _lclose(manifest);
    return fits;
}

static void AppendToLog(HANDLE log, const char* text)
{
    DWORD written;
    WriteFile(log, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

static void RefuseLongPaths()
{
    g_state.exitStatus = EXIT_PATH_TOO_LONG;
    // A silent run learns why nothing was installed only from the exit status.
    if (IsInteractive())
        MessageBoxA(nullptr,
                    "The screen saver cannot be installed: its name is too long for the folders it "
                    "would be installed in. Nothing was changed.",
                    "Installation Failed", MB_OK | MB_ICONERROR);
}

static void RefuseDataFolder(const char* level)
{
    g_state.exitStatus = EXIT_DATA_FOLDER_UNSAFE;
    if (!IsInteractive())
        return;
    char message[256 + MAX_PATH];
    std::snprintf(message, sizeof message,
                  "The screen saver cannot be installed: the folder\r\n\r\n%s\r\n\r\nis not one the installer "
                  "can trust (it may be a link to another folder, or belong to another user), and it could not "
                  "be moved aside or made safe. Nothing was installed.",
                  level);
    MessageBoxA(nullptr, message, "Installation Failed", MB_OK | MB_ICONERROR);
}

void RunInstallation(HWND dialog)
{
    if (!CheckRegistryAccess()) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    char screenSaverPath[MAX_PATH];
    char bareName[MAX_PATH];
    // Every length check runs before any folder is made; any one failing, even the Windows
    // directory lookup, is reported as too long a name.
    if (!BuildScreenSaverPath(screenSaverPath, sizeof screenSaverPath) || !ComputeDataFolder() ||
        !BareNameFromFileName(g_state.screenSaverFileName, bareName, sizeof bareName) ||
        !AllDestinationsFit(screenSaverPath, bareName)) {
        RefuseLongPaths();
        EndDialog(dialog, IDCANCEL);
        return;
    }
    char refusedLevel[MAX_PATH];
    // The chain is prepared only after all paths are known to fit; a refused level is shown to the
    // user and the run ends.
    if (!CreateDataFolder(refusedLevel, sizeof refusedLevel)) {
        RefuseDataFolder(refusedLevel);
        EndDialog(dialog, IDCANCEL);
        return;
    }

    char logPath[MAX_PATH];
    CopyText(logPath, sizeof logPath, g_state.dataFolder);
    AppendText(logPath, sizeof logPath, INSTALL_LOG_FILE_NAME);
    // OPEN_ALWAYS and a seek to the end keep the lines of an earlier run and add this run's after
    // them.
    HANDLE log = CreateFileA(logPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log != INVALID_HANDLE_VALUE)
        SetFilePointer(log, 0, nullptr, FILE_END);

    HFILE manifest = OpenPackage();
    uint16_t base = 0;
    char* buffer = static_cast<char*>(LocalAlloc(LMEM_FIXED, RAW_COPY_BLOCK));
    PackageRecord record;
    bool more = manifest != HFILE_ERROR && buffer != nullptr && ReachRecordTable(manifest, &base) &&
                ReadNextRecord(manifest, &record);
    // Only an unopened package or a missing buffer is noted here; an opened package whose header
    // or first record cannot be read installs nothing.
    if (!more && (manifest == HFILE_ERROR || buffer == nullptr))
        NoteFailure("(the package could not be read)");
    for (uint32_t index = 0; more; ++index) {
        g_state.uninstallerInProgress = false;
        if (index == RECORD_UNINSTALLER)
            g_state.uninstallerInProgress = true;
        char destination[MAX_PATH];
        RecordDestination(index, &record, base, screenSaverPath, g_state.dataFolder, bareName, destination,
                          sizeof destination);
        // The position after this record's table entry is saved, since both ways of writing move
        // or close the manifest; the walk seeks back there to read the next entry.
        LONG resume = _llseek(manifest, 0, FILE_CURRENT);
        DecodeOutcome outcome;
        // A compressed record is decoded by ExtractPackedFile, with the manifest closed meanwhile
        // and reopened afterwards; outcome stays DECODE_OPEN_FAILED when the extraction cannot
        // start. A record with unpackedSize 0 is copied raw through the open manifest.
        if (record.unpackedSize != 0) {
            _lclose(manifest);
            ExtractPackedFile(g_state.instance, record.dataOffset, record.unpackedSize, record.storedSize,
                              destination, &outcome);
            manifest = OpenPackage();
        } else {
            outcome = CopyRawRecord(manifest, &record, destination, buffer);
        }
        // A file cut short by the user's abort is expected; anything else
        // that left a file incomplete is reported after the walk.
        if (outcome == DECODE_OPEN_FAILED || outcome == DECODE_WRITE_FAILED || outcome == DECODE_DAMAGED)
            NoteFailure(destination);
        if (outcome == DECODE_COMPLETE && index == RECORD_SCREEN_SAVER)
            g_state.screenSaverInstalled = true;
        // The entry an administrator's uninstall runs from names only an
        // uninstaller this run wrote whole and closed; whatever stands at
        // its path otherwise, no entry points there.
        if (index == RECORD_UNINSTALLER) {
            g_state.uninstallerInstalled = outcome == DECODE_COMPLETE;
            if (g_state.uninstallerInstalled)
                RegisterUninstallEntry(destination, screenSaverPath);
            else
                RemoveUninstallEntry();
        }
        // Every destination is logged, whatever its outcome.
        if (log != INVALID_HANDLE_VALUE) {
            AppendToLog(log, destination);
            AppendToLog(log, "\r\n");
        }
        // A reopen that failed ends the walk; the file just handled is already logged.
        if (manifest == HFILE_ERROR) {
            NoteFailure("(the rest of the package could not be read)");
            break;
        }
        _llseek(manifest, resume, FILE_BEGIN);
        // Taken before ReadNextRecord overwrites the record.
        bool played = IsPlayedMedia(&record);
        more = ReadNextRecord(manifest, &record);
        // A type already listed as missing stays listed whatever a probe
        // of this file says: only the list's outcome matters, so no probe.
        if (!g_state.abortRequested && index >= RECORD_FIRST_MEDIA && played &&
            MediaProbeNeeded(g_state.missingMedia, destination))
            ProbeMediaSupport(destination);
    }
    // Also cleared when the walk ended by break.
    g_state.uninstallerInProgress = false;
    if (buffer != nullptr)
        LocalFree(buffer);
    if (manifest != HFILE_ERROR)
        _lclose(manifest);
    if (log != INVALID_HANDLE_VALUE)
        CloseHandle(log);
    // The uninstaller started after an abort must be able to remove the
    // chain.
    ReleaseDataFolder();
    // A screen saver that was not installed whole is never made active.
    if (g_state.screenSaverInstalled)
        ActivateScreenSaver(screenSaverPath);
    // IDOK even when files failed; those are reported through g_state.failedFiles and exitStatus.
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        if (IsInteractive())
            ShowWindow(dialog, SW_SHOW);
        g_state.installingDialog = dialog;
        char text[PATH_BUFFER_SIZE + 64];
        std::snprintf(text, sizeof text, "%s Screen Saver Installation", g_state.screenSaverName);
        SetWindowTextA(dialog, text);
        std::snprintf(text, sizeof text, "%s Screen Saver", g_state.screenSaverName);
        SetDlgItemTextA(dialog, CONTROL_SAVER_LINE, text);
        // Posting IDOK instead of calling RunInstallation here lets WM_INITDIALOG return first;
        // the run then happens within the dialog's own message handling.
        PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return TRUE;
    }
    case WM_COMMAND:
        if (wParam == IDOK) {
            RunInstallation(dialog);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            // Once an abort is confirmed, Cancel asks nothing more, as the flag is never cleared;
            // the dialog stays until RunInstallation ends it.
            if (!g_state.abortRequested &&
                MessageBoxA(dialog, "Are you sure you would like to abort this installation?", "Abort Installation?",
                            MB_YESNO) == IDYES)
                g_state.abortRequested = true;
            return FALSE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
