#include "tool_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace {

// What the signal handler cleans up; set only while signals are blocked.
char g_scratch[4096];
volatile pid_t g_tool = 0;

// Removes the files directly inside the scratch folder, then the folder,
// with system calls only (a signal may arrive anywhere, malloc included).
void RemoveScratchNow()
{
    if (g_scratch[0] == '\0')
        return;
    int folder = open(g_scratch, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) char buffer[4096];
        long n;
        while ((n = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < n;) {
                struct Entry { uint64_t inode; int64_t next; unsigned short length; unsigned char type; char name[1]; };
                const Entry* e = reinterpret_cast<const Entry*>(buffer + at);
                if (std::strcmp(e->name, ".") != 0 && std::strcmp(e->name, "..") != 0)
                    unlinkat(folder, e->name, 0);
                at += e->length;
            }
        }
        close(folder);
    }
    rmdir(g_scratch);
}

void OnEndingSignal(int signal)
{
    if (g_tool > 0)
        kill(g_tool, SIGKILL);
    RemoveScratchNow();
    ::signal(signal, SIG_DFL);
    raise(signal);
}

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void BlockEndingSignals(bool block)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals)
        sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

}  // namespace

bool MakeScratchFolder(std::string* folder, std::string* error)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/vmpack-sign-XXXXXX";
    if (pattern.size() >= sizeof g_scratch) {
        *error = pattern + ": the temporary folder's path is too long";
        return false;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    BlockEndingSignals(true);
    bool made = mkdtemp(name.data()) != nullptr;  // mode 0700
    int made_errno = errno;
    if (made) {
        std::memcpy(g_scratch, name.data(), name.size());
        for (int s : kEndingSignals) {
            struct sigaction action = {};
            action.sa_handler = OnEndingSignal;
            sigaction(s, &action, nullptr);
        }
    }
    BlockEndingSignals(false);
    if (!made) {
        *error = pattern + ": cannot create a folder for signing: " + std::strerror(made_errno);
        return false;
    }
    *folder = name.data();
    return true;
}

void RemoveScratchFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    BlockEndingSignals(true);
    if (folder == g_scratch) {
        g_scratch[0] = '\0';
        for (int s : kEndingSignals)
            signal(s, SIG_DFL);
    }
    BlockEndingSignals(false);
}

ToolResult RunTool(const std::vector<std::string>& words, unsigned seconds)
{
    ToolResult result;
    std::vector<char*> argv;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    BlockEndingSignals(true);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0)
        g_tool = pid;
    BlockEndingSignals(false);
    if (error != 0) {
        result.why = std::strerror(error);
        return result;
    }
    const double deadline = Now() + seconds;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (Now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.outcome = TOOL_TIMED_OUT;
            break;
        }
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    g_tool = 0;
    if (result.outcome == TOOL_TIMED_OUT)
        return result;
    if (WIFSIGNALED(status)) {
        result.outcome = TOOL_SIGNALLED;
        result.code = static_cast<unsigned long>(WTERMSIG(status));
    } else {
        result.outcome = TOOL_EXITED;
        result.code = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return result;
}
