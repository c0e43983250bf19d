/*
 * Each check returns 1 to let the installation go on and 0 to stop it. The existing-file check
 * looks for NAME.SCR in the Windows directory and asks before replacing it. The disk-space check
 * measures free space on the drive of that directory and asks before going on when space is short.
 * Either check lets the run go on when the Windows directory cannot be found.
 */
#include "installer/shell/checks.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "common/format_thousands.h"
#include "installer/engine/install_state.h"

typedef BOOL(WINAPI* FreeSpaceExFn)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

int CheckExistingScreenSaver()
{
    char directory[MAX_PATH];
    UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory)
        return 1;
    char fileName[MAX_PATH];
    char path[MAX_PATH];
    if (!CopyText(fileName, sizeof fileName, g_state.screenSaverName) ||
        !AppendText(fileName, sizeof fileName, ".SCR") || !CopyText(path, sizeof path, directory) ||
        !AppendBackslashIfMissing(path, sizeof path) || !AppendText(path, sizeof path, fileName))
        return 1;  // too long to exist; the run refuses such paths itself
    struct _stat status;
    // No file at that path means there is nothing to replace.
    if (_stat(path, &status) != 0)
        return 1;
    char message[512 + MAX_PATH];
    std::snprintf(message, sizeof message,
                  "There is already a screen saver by the same name (%s) installed on your system.  "
                  "Would you like to replace it?",
                  fileName);
    // Without interaction, an existing file is replaced without asking.
    if (IsInteractive() && MessageBoxA(nullptr, message, "Replace Screen Saver?", MB_YESNO | MB_ICONQUESTION) == IDNO)
        return 0;
    return 1;
}

DWORD GetFreeKilobytes(const char* path)
{
    char root[33];
    // At most 32 characters are kept, and the text is cut after the last backslash, so C:\WINDOWS
    // becomes the root C:\.
    std::strncpy(root, path, 32);
    root[32] = '\0';
    char* slash = std::strrchr(root, '\\');
    if (slash != nullptr)
        slash[1] = '\0';
    // The extended call is looked up at run time, so the code still runs where KERNEL32 lacks it,
    // falling back to the cluster count below.
    HMODULE kernel = LoadLibraryA("KERNEL32.DLL");
    if (kernel != nullptr) {
        FreeSpaceExFn freeSpaceEx =
            reinterpret_cast<FreeSpaceExFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
        ULARGE_INTEGER available, total, free;
        if (freeSpaceEx != nullptr && freeSpaceEx(root, &available, &total, &free)) {
            FreeLibrary(kernel);
            // Saturate rather than wrap: 4 TiB free is plenty, not little.
            unsigned long long kilobytes = available.QuadPart >> 10;
            return kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kilobytes);
        }
        FreeLibrary(kernel);
    }
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return 0xFFFFFFFFu;
    // For example, 8 sectors of 512 bytes times 100000 free clusters is 409,600,000 bytes, or
    // 400,000 KiB.
    unsigned long long kilobytes =
        (static_cast<unsigned long long>(sectorsPerCluster) * bytesPerSector * freeClusters) >> 10;
    return kilobytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kilobytes);
}

int CheckDiskSpace()
{
    char directory[512];
    UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    if (length == 0 || length >= sizeof directory)
        return 1;
    DWORD freeKilobytes = GetFreeKilobytes(directory);
    DWORD need = KilobytesNeeded(g_state.totalPackageSize);
    if (!DiskSpaceIsShort(freeKilobytes, g_state.totalPackageSize))
        return 1;
    char needText[THOUSANDS_BUFFER_SIZE], freeText[THOUSANDS_BUFFER_SIZE];
    char message[512];
    std::snprintf(message, sizeof message,
                  "You will need %s kilobytes free in your Windows directory to install this screen saver.  "
                  "It appears that you only have %s kilobytes free on this drive.  Would you like to continue "
                  "the installation?",
                  FormatThousands(need, needText), FormatThousands(freeKilobytes, freeText));
    // Cancel stops the installation; OK goes on despite the shortage.
    if (MessageBoxA(nullptr, message, "Disk Full", MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
        return 0;
    return 1;
}
