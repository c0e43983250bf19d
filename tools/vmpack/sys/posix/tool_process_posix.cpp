#include "tool_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// What the signal handler cleans up; set only while signals are blocked.
char g_scratch[4096];
volatile pid_t g_tool = 0;       // the tool, which leads its own process group
volatile int g_terminal = -1;    // the terminal the tool's group holds, if it does

// Deeper folders than this are left (only a tool that means harm makes them);
// the bound keeps the stack of the signal handler small.
const int kDeepestFolder = 64;

// Removes everything inside the open folder, following no link: an entry
// is unlinked itself, and only a real folder is opened (O_NOFOLLOW) and
// emptied. System calls only, since a signal may arrive anywhere (malloc
// included) and the handler runs this too.
void EmptyFolderAt(int folder, int depth)
{
    alignas(8) char buffer[2048];
    // Entries removed while the folder is read may hide others: read it
    // again from the start until a reading finds nothing (or gives up).
    for (int reading = 0; reading < 8; ++reading) {
        bool found = false;
        lseek(folder, 0, SEEK_SET);
        long n;
        while ((n = syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < n;) {
                struct Entry { uint64_t inode; int64_t next; unsigned short length; unsigned char type; char name[1]; };
                const Entry* e = reinterpret_cast<const Entry*>(buffer + at);
                at += e->length;
                if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0)
                    continue;
                found = true;
                if (unlinkat(folder, e->name, 0) == 0 || (errno != EISDIR && errno != EPERM))
                    continue;
                int sub = depth < kDeepestFolder
                              ? openat(folder, e->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : -1;
                if (sub >= 0) {
                    EmptyFolderAt(sub, depth + 1);
                    close(sub);
                }
                unlinkat(folder, e->name, AT_REMOVEDIR);
            }
        }
        if (!found)
            return;
    }
}

// Removes the folder at path with everything in it. The folder itself is
// opened without following a link, from its parent.
void RemoveTreeNow(const char* path)
{
    char parent[sizeof g_scratch];
    size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof parent)
        return;
    std::memcpy(parent, path, length + 1);
    char* slash = std::strrchr(parent, '/');
    const char* name = path;
    int above = AT_FDCWD;
    if (slash != nullptr) {
        name = path + (slash - parent) + 1;
        if (slash == parent)
            slash[1] = '\0';  // "/x": the root
        else
            *slash = '\0';
        above = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (above < 0)
            return;
    }
    int folder = openat(above, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        EmptyFolderAt(folder, 0);
        close(folder);
        unlinkat(above, name, AT_REMOVEDIR);
    }
    if (above != AT_FDCWD)
        close(above);
}

// Every process below vmpack, found through /proc: those whose chain of
// parents reaches vmpack. A process that left the tool's group, even for a
// session of its own (setsid), stays in that chain: while the tool runs
// vmpack is a child subreaper, so what the tool's processes leave behind
// when they end is handed to vmpack rather than to init. Fixed tables and
// system calls only, as the signal handler runs this too.
const int kMostProcesses = 32768;
pid_t g_pids[kMostProcesses];
pid_t g_parents[kMostProcesses];
bool g_below[kMostProcesses];
pid_t g_found[kMostProcesses];  // the processes found below, in the order found

// The parent's number from /proc/<pid>/stat ("pid (name) state ppid ..."),
// read after the last ')' since the name may hold anything; 0 when the
// process is gone.
pid_t ParentOf(const char* pid)
{
    char path[64] = "/proc/";
    size_t at = 6;
    for (const char* c = pid; *c != '\0' && at < 50; ++c)
        path[at++] = *c;
    std::memcpy(path + at, "/stat", 6);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char stat[512];
    ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0)
        return 0;
    stat[n] = '\0';
    const char* end = std::strrchr(stat, ')');
    if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ')
        return 0;
    pid_t parent = 0;
    for (const char* c = end + 4; *c >= '0' && *c <= '9'; ++c)
        parent = parent * 10 + (*c - '0');
    return parent;
}

// Sends SIGKILL to every process below vmpack; how many there were (ended
// ones not yet collected by their parent count too).
int KillEveryDescendant()
{
    int proc = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return 0;
    int count = 0;
    alignas(8) char buffer[2048];
    long n;
    while ((n = syscall(SYS_getdents64, proc, buffer, sizeof buffer)) > 0) {
        for (long at = 0; at < n;) {
            struct Entry { uint64_t inode; int64_t next; unsigned short length; unsigned char type; char name[1]; };
            const Entry* e = reinterpret_cast<const Entry*>(buffer + at);
            at += e->length;
            pid_t pid = 0;
            const char* c = e->name;
            for (; *c >= '0' && *c <= '9'; ++c)
                pid = pid * 10 + (*c - '0');
            if (*c != '\0' || pid <= 0 || count == kMostProcesses)
                continue;
            pid_t parent = ParentOf(e->name);
            if (parent <= 0)
                continue;
            g_pids[count] = pid;
            g_parents[count] = parent;
            g_below[count] = false;
            ++count;
        }
    }
    close(proc);
    // Marked a generation at a time, from vmpack's own children down.
    const pid_t self = getpid();
    int below = 0;
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < count; ++i) {
            bool found = !g_below[i] && g_parents[i] == self;
            for (int j = 0; j < below && !found && !g_below[i]; ++j)
                found = g_found[j] == g_parents[i];
            if (found) {
                g_below[i] = true;
                g_found[below++] = g_pids[i];
                more = true;
                kill(g_pids[i], SIGKILL);
            }
        }
    }
    return below;
}

// The terminal goes back to vmpack's own group. A background group that
// sets it would be stopped by SIGTTOU, so that signal waits meanwhile.
void TakeBackTerminal()
{
    if (g_terminal < 0)
        return;
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &before);
    tcsetpgrp(g_terminal, getpgrp());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    g_terminal = -1;
}

void OnEndingSignal(int signal)
{
    int saved = errno;
    if (g_tool > 0) {
        kill(-g_tool, SIGKILL);  // the tool and all it started
        kill(g_tool, SIGKILL);   // and the tool, should it have left its group
        // And what left the group; twice, for a child started meanwhile.
        KillEveryDescendant();
        KillEveryDescendant();
    }
    TakeBackTerminal();
    if (g_scratch[0] != '\0')
        RemoveTreeNow(g_scratch);
    errno = saved;
    ::signal(signal, SIG_DFL);
    raise(signal);
}

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks (or unblocks) the ending signals; *before, when given, gets the
// mask as it was.
void BlockEndingSignals(bool block, sigset_t* before = nullptr)
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals)
        sigaddset(&set, s);
    sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, before);
}

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Ends every process below vmpack (vmpack starts none but the tool) and
// collects those handed to it, until none is left. A process the kernel
// takes long to end (one waiting on a disk) is given ten seconds.
void EndEveryDescendant()
{
    const double deadline = Now() + 10;
    while (KillEveryDescendant() != 0 && Now() < deadline) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// Forgets the scratch folder and gives the ending signals back their
// default action.
void ForgetScratchFolder()
{
    g_scratch[0] = '\0';
    for (int s : kEndingSignals)
        signal(s, SIG_DFL);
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
    BlockEndingSignals(true);
    RemoveTreeNow(folder.c_str());
    if (folder == g_scratch)
        ForgetScratchFolder();
    BlockEndingSignals(false);
}

void RemoveAnyScratchFolder()
{
    BlockEndingSignals(true);
    if (g_scratch[0] != '\0') {
        RemoveTreeNow(g_scratch);
        ForgetScratchFolder();
    }
    BlockEndingSignals(false);
}

bool RunsThroughCommandInterpreter(const std::string&)
{
    return false;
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
    // A group of its own, so that the time limit and an interrupt end all
    // the tool starts; its signal mask as vmpack's was before blocking.
    sigset_t before;
    BlockEndingSignals(true, &before);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &before);
    // In the terminal's foreground, the tool's group takes the terminal
    // while it runs, so a tool can still ask for a PIN there (a group in
    // the background that reads the terminal is stopped).
    int terminal = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp() ? STDIN_FILENO : -1;
    // What the tool's processes leave behind is handed to vmpack, not to
    // init, so that it can be found and ended below.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error == 0) {
        g_tool = pid;
        if (terminal >= 0 && tcsetpgrp(terminal, pid) == 0)
            g_terminal = terminal;
    }
    BlockEndingSignals(false);
    if (error != 0) {
        prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
        result.why = std::strerror(error);
        return result;
    }
    const double deadline = Now() + seconds;
    for (;;) {
        // Seen ended but not collected yet, so its number still names its
        // group (and no other) below.
        siginfo_t info = {};
        int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((waited == 0 && info.si_pid == pid) || (waited < 0 && errno != EINTR))
            break;
        if (Now() >= deadline) {
            result.outcome = TOOL_TIMED_OUT;
            break;
        }
        timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // Whatever the tool started and left running ends with it.
    BlockEndingSignals(true);
    kill(-pid, SIGKILL);
    if (result.outcome == TOOL_TIMED_OUT)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EndEveryDescendant();
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
    g_tool = 0;
    TakeBackTerminal();
    BlockEndingSignals(false);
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
