// UNINSTAL.EXE: removes what the installer logged in INSTALL.LOG of its own
// data folder, the emptied folder chain up to "Quillot LLC", the uninstall
// entry, the saver's per-user settings key, and the active screen-saver
// setting when it names this saver.
// It does all of this in its own process and returns when it is done; its
// exit status is 0 only when everything could be removed.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"
#include "common/command_line.h"
#include "format/naming.h"
#include "format/uninstall_rules.h"
#include "win32/system_dlls.h"

namespace {

bool g_silent = false;

struct Removal {
    char dataFolder[MAX_PATH];   // ends in a backslash
    char name[MAX_PATH];         // the screen saver's name
    char screenSaver[MAX_PATH];  // <Windows>\<name>.scr
    int removed;
    int failed;
};

bool EqualNoCase(const char* a, const char* b)
{
    return lstrcmpiA(a, b) == 0;
}

bool SetUp(Removal* r, const char* folder)
{
    std::memset(r, 0, sizeof *r);
    if (!CopyText(r->dataFolder, sizeof r->dataFolder, folder) ||
        !AppendBackslashIfMissing(r->dataFolder, sizeof r->dataFolder))
        return false;
    char trimmed[MAX_PATH];
    CopyText(trimmed, sizeof trimmed, r->dataFolder);
    trimmed[std::strlen(trimmed) - 1] = '\0';
    const char* last = std::strrchr(trimmed, '\\');
    if (last == nullptr || !CopyText(r->name, sizeof r->name, last + 1) || r->name[0] == '\0')
        return false;
    UINT length = GetWindowsDirectoryA(r->screenSaver, sizeof r->screenSaver);
    return length > 0 && length < sizeof r->screenSaver && AppendBackslashIfMissing(r->screenSaver, MAX_PATH) &&
           AppendText(r->screenSaver, MAX_PATH, r->name) && AppendText(r->screenSaver, MAX_PATH, ".scr");
}

void ClearActiveScreenSaver(const Removal& r)
{
    char value[MAX_PATH] = "";
    GetPrivateProfileStringA("boot", "SCRNSAVE.EXE", "", value, sizeof value, "system.ini");
    char shortPath[MAX_PATH] = "";
    GetShortPathNameA(r.screenSaver, shortPath, sizeof shortPath);
    if (value[0] != '\0' && (EqualNoCase(value, r.screenSaver) || EqualNoCase(value, shortPath))) {
        WritePrivateProfileStringA("boot", "SCRNSAVE.EXE", nullptr, "system.ini");
        SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, SPIF_UPDATEINIFILE);
    }
}

void RemoveLoggedFiles(Removal* r)
{
    char logPath[MAX_PATH];
    if (!CopyText(logPath, sizeof logPath, r->dataFolder) || !AppendText(logPath, sizeof logPath, INSTALL_LOG_FILE_NAME))
        return;
    FILE* log = std::fopen(logPath, "rb");
    if (log == nullptr)
        return;
    char line[1024];
    while (std::fgets(line, sizeof line, log) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == '\0' || !UninstallerMayRemove(line, r->dataFolder, r->screenSaver))
            continue;
        if (GetFileAttributesA(line) == INVALID_FILE_ATTRIBUTES)
            continue;  // listed twice, or already gone
        if (DeleteFileA(line))
            ++r->removed;
        else
            ++r->failed;
    }
    std::fclose(log);
    DeleteFileA(logPath);
}

// <name>, then Vistamere, then Quillot LLC: each only when empty. Only the
// data folder itself must go; the others may hold other screen savers.
bool RemoveFolderChain(const Removal& r)
{
    char folder[MAX_PATH];
    CopyText(folder, sizeof folder, r.dataFolder);
    folder[std::strlen(folder) - 1] = '\0';
    for (int level = 0; level < 3; ++level) {
        if (!RemoveDirectoryA(folder))
            return level > 0 || GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES;
        char* last = std::strrchr(folder, '\\');
        if (last == nullptr)
            break;
        *last = '\0';
    }
    return true;
}

// Deletes root\<prefix><name> (its full name left in key); a key that is
// not there counts as removed.
bool DeleteNamedKey(HKEY root, const char* prefix, const char* name, char* key, size_t size)
{
    CopyText(key, size, prefix);
    if (!AppendText(key, size, name))
        return false;
    LONG result = RegDeleteKeyA(root, key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

bool RemoveUninstallEntry(const Removal& r)
{
    char key[MAX_PATH + 64];
    return DeleteNamedKey(HKEY_LOCAL_MACHINE, UNINSTALL_KEY_ROOT, r.name, key, sizeof key);
}

// True when the key has neither subkeys nor values.
bool KeyIsEmpty(HKEY root, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    DWORD subkeys = 1, values = 1;
    LONG result = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && subkeys == 0 && values == 0;
}

// The saver's own settings of the user who uninstalls (a slideshow keeps
// them under HKEY_CURRENT_USER), then the "Vistamere" and "Quillot LLC"
// keys above it when nothing else is left in them. The settings of other
// users stay: their keys are not loaded.
bool RemoveSettingsKey(const Removal& r)
{
    char key[MAX_PATH + 64];
    if (!DeleteNamedKey(HKEY_CURRENT_USER, SAVER_SETTINGS_KEY_ROOT, r.name, key, sizeof key))
        return false;
    for (int level = 0; level < 2; ++level) {
        *std::strrchr(key, '\\') = '\0';
        if (!KeyIsEmpty(HKEY_CURRENT_USER, key) || RegDeleteKeyA(HKEY_CURRENT_USER, key) != ERROR_SUCCESS)
            break;
    }
    return true;
}

// A running program's file cannot be deleted, but it can be moved within its
// volume. Moving it into the temporary folder (removed there at the next
// restart) empties the data folder, so this one process can remove it and
// return only when everything is done: deployment tools wait for exactly
// this process and then check that the product is gone.
bool MoveOwnFileAside(const char* self)
{
    char temporary[MAX_PATH];
    char aside[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temporary, temporary);
    if (length == 0 || length >= sizeof temporary || GetTempFileNameA(temporary, "vmu", 0, aside) == 0)
        return false;
    if (!MoveFileExA(self, aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return false;
    }
    MoveFileExA(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return true;
}

int Uninstall(const char* self)
{
    char folder[MAX_PATH];
    if (!CopyText(folder, sizeof folder, self))
        return 2;
    char* last = std::strrchr(folder, '\\');
    if (last == nullptr)
        return 2;
    *last = '\0';
    Removal r;
    if (!SetUp(&r, folder))
        return 2;
    if (!g_silent) {
        char question[512];
        std::snprintf(question, sizeof question,
                      "Remove the %s screen saver and all of its files from this computer?", r.name);
        if (MessageBoxA(nullptr, question, "Uninstall Screen Saver", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return 0;
    }
    if (MoveOwnFileAside(self)) {
        ++r.removed;
    } else {
        // Another volume, say: the file goes at the next restart, and until
        // then it keeps the data folder.
        MoveFileExA(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        ++r.failed;
    }
    ClearActiveScreenSaver(r);
    RemoveLoggedFiles(&r);
    if (!RemoveFolderChain(r))
        ++r.failed;
    if (!RemoveUninstallEntry(r))
        ++r.failed;
    if (!RemoveSettingsKey(r))
        ++r.failed;
    if (!g_silent) {
        char report[512];
        std::snprintf(report, sizeof report, "The %s screen saver was removed (%d file%s).%s", r.name, r.removed,
                      r.removed == 1 ? "" : "s",
                      r.failed != 0 ? "\r\n\r\nSome files are in use and could not be removed." : "");
        MessageBoxA(nullptr, report, "Uninstall Screen Saver", MB_OK | MB_ICONINFORMATION);
    }
    return r.failed != 0 ? 1 : 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    RestrictDllSearchToSystemFolder();
    g_silent = IsSilentSwitch(commandLine);
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self)
        return 2;
    return Uninstall(self);
}
