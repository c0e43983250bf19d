// UNINSTAL.EXE: removes what the installer logged in INSTALL.LOG of its own
// data folder, the emptied folder chain up to "Quillot LLC", the uninstall
// entry, and the active screen-saver setting when it names this saver.
// Run from its data folder it first copies itself to the temporary folder,
// since a running program cannot delete its own file.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "common/command_line.h"
#include "install/naming.h"
#include "install/uninstall_rules.h"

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

void RemoveFolderChain(const Removal& r)
{
    char folder[MAX_PATH];
    CopyText(folder, sizeof folder, r.dataFolder);
    folder[std::strlen(folder) - 1] = '\0';
    // <name>, then Vistamere, then Quillot LLC: each only when empty.
    for (int level = 0; level < 3; ++level) {
        if (!RemoveDirectoryA(folder))
            return;
        char* last = std::strrchr(folder, '\\');
        if (last == nullptr)
            return;
        *last = '\0';
    }
}

void RemoveUninstallEntry(const Removal& r)
{
    char key[MAX_PATH + 64];
    CopyText(key, sizeof key, UNINSTALL_KEY_ROOT);
    if (AppendText(key, sizeof key, r.name))
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
}

int Uninstall(const char* folder)
{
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
    ClearActiveScreenSaver(r);
    RemoveLoggedFiles(&r);
    RemoveFolderChain(r);
    RemoveUninstallEntry(r);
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
    g_silent = IsSilentSwitch(commandLine);
    // "/w <process id> /f <folder>" is how the temporary copy is told whom
    // to wait for and which folder to clear. A running program cannot be
    // deleted, so the copy waits until the original has ended.
    const char* folderArgument = std::strstr(commandLine, "/f ");
    if (folderArgument != nullptr) {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        MoveFileExA(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        const char* waitArgument = std::strstr(commandLine, "/w ");
        if (waitArgument != nullptr && waitArgument < folderArgument) {
            DWORD original = std::strtoul(waitArgument + 3, nullptr, 10);
            HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, original);
            if (process != nullptr) {
                WaitForSingleObject(process, 30000);
                CloseHandle(process);
            }
        }
        return Uninstall(folderArgument + 3);
    }
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self)
        return 2;
    char folder[MAX_PATH];
    CopyText(folder, sizeof folder, self);
    *std::strrchr(folder, '\\') = '\0';
    char temporary[MAX_PATH];
    DWORD tempLength = GetTempPathA(sizeof temporary, temporary);
    char copy[MAX_PATH];
    if (tempLength == 0 || tempLength >= sizeof temporary || !CopyText(copy, sizeof copy, temporary) ||
        !AppendText(copy, sizeof copy, "VMUNINST.EXE") || !CopyFileA(self, copy, FALSE))
        return Uninstall(folder);  // the folder then keeps this one file
    char commandText[3 * MAX_PATH];
    std::snprintf(commandText, sizeof commandText, "\"%s\" %s/w %lu /f %s", copy, g_silent ? "/s " : "",
                  static_cast<unsigned long>(GetCurrentProcessId()), folder);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(copy, commandText, nullptr, nullptr, FALSE, 0, nullptr, temporary, &startup, &process))
        return Uninstall(folder);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
