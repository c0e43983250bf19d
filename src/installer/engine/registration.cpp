/*
 * Builds the uninstall key path from the root and the screen saver's bare name, then creates,
 * fills or deletes that key under HKEY_LOCAL_MACHINE. CheckRegistryAccess probes access by
 * creating the key before anything is written. RegisterUninstallEntry and RemoveUninstallEntry
 * recompute the same path from the shared install state, so the screen saver file name must be set
 * before any of them runs.
 */
#include "installer/engine/registration.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "installer/engine/install_state.h"
#include "format/naming.h"

static const char kUninstallRoot[] = UNINSTALL_KEY_ROOT;

static bool UninstallKeyPath(char* path, size_t size)
{
    char name[PATH_BUFFER_SIZE];
    // Fails when the bare name cannot be derived or when the joined path does not fit the buffer.
    return BareNameFromFileName(g_state.screenSaverFileName, name, sizeof name) &&
           CopyText(path, size, kUninstallRoot) && AppendText(path, size, name);
}

static LONG CreateUninstallKey(HKEY* key, DWORD* disposition)
{
    char path[PATH_BUFFER_SIZE + sizeof kUninstallRoot];
    if (!UninstallKeyPath(path, sizeof path))
        return ERROR_INVALID_NAME;
    char emptyClass[] = "";
    return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, emptyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, key, disposition);
}

bool CheckRegistryAccess()
{
    HKEY key = nullptr;
    LONG result = CreateUninstallKey(&key, nullptr);
    // Only a denied access stops the run; any other failure still returns true.
    if (result == ERROR_ACCESS_DENIED) {
        MessageBoxA(nullptr,
                    "You do not have access to make the required system configuration modifications. "
                    "Please rerun this installation from an administrators account.",
                    "Error!!!", MB_OK);
        return false;
    }
    if (result == ERROR_SUCCESS)
        RegCloseKey(key);
    return true;
}

static void SetString(HKEY key, const char* name, DWORD type, const char* value)
{
    // The length counts the terminating NUL, as registry string values expect.
    RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
}

static void SetNumber(HKEY key, const char* name, DWORD value)
{
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Whole KiB, rounded up, so a small package never shows as 0 KB.
static DWORD SizeInKibibytes(DWORD bytes)
{
    // For example, 1025 bytes gives 1 + 1 = 2, and 2048 bytes gives exactly 2.
    return bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
}

void RegisterUninstallEntry(const char* uninstallerPath, const char* screenSaverPath)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (CreateUninstallKey(&key, &disposition) != ERROR_SUCCESS)
        return;
    char text[PATH_BUFFER_SIZE + 32];
    CopyText(text, sizeof text, g_state.screenSaverName);
    AppendText(text, sizeof text, " Screen Saver");
    SetString(key, "DisplayName", REG_SZ, text);
    SetString(key, "UninstallString", REG_EXPAND_SZ, uninstallerPath);
    // The folder of the uninstaller, never cut down to a bare drive.
    CopyText(text, sizeof text, uninstallerPath);
    char* last = std::strrchr(text, '\\');
    // With C:\WINDOWS\UNINST.EXE the path is cut at the last backslash, leaving C:\WINDOWS; with
    // C:\UNINST.EXE the last backslash is also the first, so the whole path stays.
    if (last != nullptr && last != std::strchr(text, '\\'))
        *last = '\0';
    SetString(key, "InstallLocation", REG_EXPAND_SZ, text);
    CopyText(text, sizeof text, screenSaverPath);
    // The icon is taken from the screen saver file itself.
    AppendText(text, sizeof text, ",-0");
    SetString(key, "DisplayIcon", REG_SZ, text);
    SetString(key, "Publisher", REG_SZ, "Made with Vistamere");
    SetNumber(key, "VersionMajor", 6);
    SetNumber(key, "VersionMinor", 0);
    // What deployment tools read besides the entry above: how to remove the
    // product without questions, its size, and that it offers no change or
    // repair.
    CopyText(text, sizeof text, "\"");
    // The quiet command is written only when both the quoted path and the /s switch fit, giving
    // for example "C:\WINDOWS\UNINST.EXE" /s.
    if (AppendText(text, sizeof text, uninstallerPath) && AppendText(text, sizeof text, "\" /s"))
        SetString(key, "QuietUninstallString", REG_SZ, text);
    SetNumber(key, "EstimatedSize", SizeInKibibytes(g_state.totalPackageSize));
    SetNumber(key, "NoModify", 1);
    SetNumber(key, "NoRepair", 1);
    RegCloseKey(key);
}

void RemoveUninstallEntry()
{
    char path[PATH_BUFFER_SIZE + sizeof kUninstallRoot];
    if (UninstallKeyPath(path, sizeof path))
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path);
}
