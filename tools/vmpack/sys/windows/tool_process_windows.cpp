#include "tool_process.h"

#include <windows.h>

#include <filesystem>
#include <random>

#include "windows/wide_paths.h"
#include "windows_arguments.h"

namespace {

// What the console handler cleans up when vmpack is interrupted.
CRITICAL_SECTION g_lock;
std::wstring* g_scratch = nullptr;
HANDLE g_tool = nullptr;

void RemoveTree(const std::wstring& folder)
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
}

BOOL WINAPI OnConsoleEvent(DWORD)
{
    EnterCriticalSection(&g_lock);
    if (g_tool != nullptr) {
        TerminateProcess(g_tool, 1);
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

ToolResult RunTool(const std::vector<std::string>& words, unsigned seconds)
{
    ToolResult result;
    std::wstring line = WideFromUtf8(WindowsCommandLine(words));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);  // stdout keeps vmpack's listing only
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    StartCleanup();
    EnterCriticalSection(&g_lock);
    BOOL started = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    DWORD why = GetLastError();
    if (started)
        g_tool = process.hProcess;
    LeaveCriticalSection(&g_lock);
    if (!started) {
        result.why = DescribeWindowsError(why);
        return result;
    }
    CloseHandle(process.hThread);
    DWORD waited = WaitForSingleObject(process.hProcess, seconds >= 4000000u ? INFINITE : seconds * 1000u);
    if (waited == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.outcome = TOOL_TIMED_OUT;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.outcome = TOOL_EXITED;
        result.code = code;
    }
    EnterCriticalSection(&g_lock);
    g_tool = nullptr;
    LeaveCriticalSection(&g_lock);
    CloseHandle(process.hProcess);
    return result;
}
