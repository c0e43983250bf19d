#include "tool_process.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <random>
#include <vector>

#include "windows/wide_paths.h"
#include "request/windows_arguments.h"

namespace {

// What the console handler cleans up when vmpack is interrupted.
CRITICAL_SECTION g_lock;
std::wstring* g_scratch = nullptr;
HANDLE g_tool = nullptr;  // the running tool's process
HANDLE g_job = nullptr;   // and the job that holds it and all it starts

// Deeper folders than this are left (only a tool that means harm makes them).
const int kDeepestFolder = 64;

struct FolderEntry {
    std::wstring name;
    bool link;  // a junction or symbolic link: never entered
};

// The entries of a folder, read through its own handle (no path is looked
// up again, so a folder swapped meanwhile is not the one listed).
std::vector<FolderEntry> EntriesOfFolder(HANDLE folder)
{
    std::vector<FolderEntry> entries;
    alignas(8) unsigned char buffer[16384];
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, kind, buffer, sizeof buffer)) {
        kind = FileIdBothDirectoryInfo;
        for (size_t at = 0;;) {
            const FILE_ID_BOTH_DIR_INFO* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
            std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({name, (entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    return entries;
}

// Removes the entry at path (in the extended form) and, for a real folder,
// everything in it. Each entry is opened with FILE_FLAG_OPEN_REPARSE_POINT,
// so a junction or link is removed itself and never followed; a folder is
// held open without delete sharing while it is emptied, so it stays where
// its path says. An entry its folder lists as a link that still opens as
// no link (a system that followed it anyway) is left alone: removing
// through that handle would remove what it points to.
void RemoveEntry(const std::wstring& path, bool listedAsLink, int depth)
{
    HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (entry == INVALID_HANDLE_VALUE)
        return;
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic)) {
        CloseHandle(entry);
        return;
    }
    bool link = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (listedAsLink && !link) {
        CloseHandle(entry);
        return;
    }
    if (!link && (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && depth < kDeepestFolder)
        for (const FolderEntry& inside : EntriesOfFolder(entry))
            RemoveEntry(path + L"\\" + inside.name, inside.link, depth + 1);
    if ((basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        if (basic.FileAttributes == 0)
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO remove = {TRUE};
    SetFileInformationByHandle(entry, FileDispositionInfo, &remove, sizeof remove);
    CloseHandle(entry);
}

void RemoveTree(const std::wstring& folder)
{
    RemoveEntry(ExtendedPath(Utf8FromWide(folder)), false, 0);
}

BOOL WINAPI OnConsoleEvent(DWORD)
{
    EnterCriticalSection(&g_lock);
    if (g_job != nullptr) {
        TerminateJobObject(g_job, 1);
        WaitForSingleObject(g_tool, 2000);  // its files close as it ends
    }
    if (g_scratch != nullptr)
        RemoveTree(*g_scratch);
    LeaveCriticalSection(&g_lock);
    return FALSE;  // and vmpack ends as it would have
}

void StartCleanup()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializeCriticalSection(&g_lock);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool IsAbsoluteFolder(const std::wstring& folder)
{
    return (folder.size() >= 3 && folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
           (folder.size() >= 2 && folder[0] == L'\\' && folder[1] == L'\\');
}

// The entries of a list separated by ';', each without quotes around it.
std::vector<std::wstring> ListOf(const wchar_t* variable)
{
    std::vector<std::wstring> items;
    DWORD n = GetEnvironmentVariableW(variable, nullptr, 0);
    if (n == 0)
        return items;
    std::wstring text(n, L'\0');
    n = GetEnvironmentVariableW(variable, &text[0], n);
    text.resize(n);
    size_t start = 0;
    for (;;) {
        size_t end = text.find(L';', start);
        std::wstring item = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (item.size() >= 2 && item.front() == L'"' && item.back() == L'"')
            item = item.substr(1, item.size() - 2);
        if (!item.empty())
            items.push_back(item);
        if (end == std::wstring::npos)
            return items;
        start = end + 1;
    }
}

// The suffixes a name without one is tried with: ".com" and ".exe" as
// PATHEXT orders them (a batch file never; see RunsThroughCommandInterpreter).
std::vector<std::wstring> ProgramSuffixes()
{
    std::vector<std::wstring> suffixes;
    for (const std::wstring& item : ListOf(L"PATHEXT")) {
        std::wstring lower = item;
        for (wchar_t& c : lower)
            c = static_cast<wchar_t>(towlower(c));
        if ((lower == L".com" || lower == L".exe") &&
            std::find(suffixes.begin(), suffixes.end(), lower) == suffixes.end())
            suffixes.push_back(lower);
    }
    if (suffixes.empty())
        suffixes = {L".com", L".exe"};
    return suffixes;
}

// The full path of the file candidate names, when it is one (not a folder).
bool ExistingFile(const std::wstring& candidate, std::wstring* found)
{
    DWORD attributes = GetFileAttributesW(candidate.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    DWORD n = GetFullPathNameW(candidate.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(candidate.c_str(), n, &full[0], nullptr);
    full.resize(n);
    *found = full;
    return n != 0;
}

// The file a name stands for in one folder ("" for the name as a path):
// the name itself when it has a suffix, otherwise with each of suffixes.
bool FindIn(const std::wstring& folder, const std::wstring& name, const std::vector<std::wstring>& suffixes,
            std::wstring* found)
{
    std::wstring path = folder.empty() ? name
                                       : folder + (folder.back() == L'\\' || folder.back() == L'/' ? L"" : L"\\") + name;
    size_t part = name.find_last_of(L"\\/:");
    if (name.find(L'.', part == std::wstring::npos ? 0 : part + 1) != std::wstring::npos)
        return ExistingFile(path, found);
    for (const std::wstring& suffix : suffixes)
        if (ExistingFile(path + suffix, found))
            return true;
    return false;
}

// The program a command's first word names. A word with a slash, a
// backslash or a drive is a path; a bare name is looked for in PATH's
// absolute folders only: never in the current folder or vmpack's own, as
// the system's own search would, so a project folder's signtool.exe is
// never run in place of the one installed.
bool FindProgram(const std::string& word, std::wstring* program, std::string* why)
{
    std::wstring name = WideFromUtf8(word);
    std::vector<std::wstring> suffixes = ProgramSuffixes();
    if (name.find_first_of(L"\\/:") != std::wstring::npos) {
        if (FindIn(L"", name, suffixes, program))
            return true;
        *why = "no such program";
        return false;
    }
    for (const std::wstring& folder : ListOf(L"PATH"))
        if (IsAbsoluteFolder(folder) && FindIn(folder, name, suffixes, program))
            return true;
    *why = "not found in the folders of PATH; the current folder is not searched, so write .\\" + word +
           " for a program there";
    return false;
}

}  // namespace

bool MakeScratchFolder(std::string* folder, std::string* error)
{
    wchar_t temp[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) {
        *error = "no temporary folder for signing: " + DescribeWindowsError(GetLastError());
        return false;
    }
    StartCleanup();
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring path = std::wstring(temp, n) + L"vmpack-sign-" + std::to_wstring(random());
        EnterCriticalSection(&g_lock);
        bool made = CreateDirectoryW(path.c_str(), nullptr) != 0;  // fails when it exists
        DWORD why = GetLastError();
        if (made)
            g_scratch = new std::wstring(path);
        LeaveCriticalSection(&g_lock);
        if (made) {
            *folder = Utf8FromWide(path);
            return true;
        }
        if (why != ERROR_ALREADY_EXISTS) {
            *error = Utf8FromWide(path) + ": cannot create a folder for signing: " + DescribeWindowsError(why);
            return false;
        }
    }
    *error = "no new folder for signing could be made in " + Utf8FromWide(std::wstring(temp, n));
    return false;
}

void RemoveScratchFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    RemoveTree(WideFromUtf8(folder));
    EnterCriticalSection(&g_lock);
    delete g_scratch;
    g_scratch = nullptr;
    LeaveCriticalSection(&g_lock);
}

void RemoveAnyScratchFolder()
{
    StartCleanup();
    EnterCriticalSection(&g_lock);
    if (g_scratch != nullptr)
        RemoveTree(*g_scratch);
    delete g_scratch;
    g_scratch = nullptr;
    LeaveCriticalSection(&g_lock);
}

bool RunsThroughCommandInterpreter(const std::string& program)
{
    return IsWindowsBatchFile(program);
}

ToolResult RunTool(const std::vector<std::string>& words, unsigned seconds)
{
    ToolResult result;
    std::wstring program;
    if (!FindProgram(words[0], &program, &result.why))
        return result;
    // CreateProcessW would start cmd.exe for it, whatever its name was.
    if (RunsThroughCommandInterpreter(Utf8FromWide(program))) {
        result.why = "it is a batch file, which only cmd.exe runs";
        return result;
    }
    std::wstring line = WideFromUtf8(WindowsCommandLine(words));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);  // stdout keeps vmpack's listing only
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // A job that ends every process in it when its last handle closes: the
    // tool is put in it before it runs a single instruction (it starts
    // suspended), so all it starts is in it too.
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        result.why = "no job object to run it in: " + DescribeWindowsError(GetLastError());
        if (job != nullptr)
            CloseHandle(job);
        return result;
    }
    PROCESS_INFORMATION process = {};
    StartCleanup();
    EnterCriticalSection(&g_lock);
    BOOL started = CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                  nullptr, &startup, &process);
    DWORD why = GetLastError();
    if (started && !AssignProcessToJobObject(job, process.hProcess)) {
        why = GetLastError();
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        started = FALSE;
    }
    if (started) {
        g_tool = process.hProcess;
        g_job = job;
    }
    LeaveCriticalSection(&g_lock);
    if (!started) {
        CloseHandle(job);
        result.why = DescribeWindowsError(why);
        return result;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    DWORD waited = WaitForSingleObject(process.hProcess, seconds >= 4000000u ? INFINITE : seconds * 1000u);
    EnterCriticalSection(&g_lock);
    // Whatever the tool started and left running ends with it.
    TerminateJobObject(job, 1);
    if (waited == WAIT_TIMEOUT) {
        WaitForSingleObject(process.hProcess, INFINITE);
        result.outcome = TOOL_TIMED_OUT;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.outcome = TOOL_EXITED;
        result.code = code;
    }
    g_tool = nullptr;
    g_job = nullptr;
    LeaveCriticalSection(&g_lock);
    CloseHandle(job);
    CloseHandle(process.hProcess);
    return result;
}
