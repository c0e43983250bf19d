#include "vmpack_program.h"

#include "media/photo_conversion.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

std::string WithoutCarriageReturns(std::string text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

// wine64 from PATH, or where Debian's wine64 package puts it.
std::string FindWine64()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/wine64").c_str(), X_OK) == 0)
            return folder + "/wine64";
    if (access("/usr/lib/wine/wine64", X_OK) == 0)
        return "/usr/lib/wine/wine64";
    return std::string();
}

}  // namespace

VmpackProgram LinuxVmpack()
{
    VmpackProgram program;
    program.label = "Linux";
    program.prefix = {VMPACK_EXE};
    // The Linux vmpack is built with the same core as these tests;
    // vmpack.exe is built without the photo libraries for now.
    program.convertsPhotos = PhotoConversionBuilt();
    return program;
}

bool WindowsVmpack(VmpackProgram* program, std::string* why)
{
    why->clear();
    std::string exe = VMPACK_WINDOWS_EXE;
    if (exe.empty())
        return false;
    if (access(exe.c_str(), R_OK) != 0) {
        *why = exe + " is missing (run scripts/build.sh)";
        return false;
    }
    std::string wine = FindWine64();
    if (wine.empty()) {
        *why = "wine64 is not installed (scripts/setup-debian.sh installs it)";
        return false;
    }
    // Wine reads these when it starts; every run shares one prefix, made
    // here by the first one (Wine says so on stderr, which the runs compare).
    setenv("WINEPREFIX", VMPACK_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    program->label = "Windows";
    program->prefix = {wine, exe};
    program->windows = true;
    struct stat st;
    if (stat(VMPACK_WINE_PREFIX "/system.reg", &st) != 0) {
        Outcome made = RunVmpackIn(*program, "/tmp", {"--version"});
        if (made.status != 0) {
            *why = "wine64 could not run " + exe + ": " + made.err;
            return false;
        }
    }
    return true;
}

namespace {

Outcome RunOnce(const VmpackProgram& program, const std::string& folder, const std::vector<std::string>& args)
{
    char outName[] = "/tmp/vmpack-stdout-XXXXXX", errName[] = "/tmp/vmpack-stderr-XXXXXX";
    close(mkstemp(outName));
    close(mkstemp(errName));
    std::string out = outName, err = errName;
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int none = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(none, 0);
        std::vector<char*> argv;
        for (const std::string& p : program.prefix)
            argv.push_back(const_cast<char*>(p.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    Outcome outcome = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    outcome.peakKiB = usage.ru_maxrss;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    unlink(outName);
    unlink(errName);
    if (program.windows) {
        outcome.out = WithoutCarriageReturns(outcome.out);
        outcome.err = WithoutCarriageReturns(outcome.err);
    }
    return outcome;
}

}  // namespace

Outcome RunVmpackIn(const VmpackProgram& program, const std::string& folder, const std::vector<std::string>& args)
{
    Outcome outcome = RunOnce(program, folder, args);
    // vmpack never fails without saying why. On a busy machine wine64 has
    // been seen, rarely, to end a run with status 1 and no output at all;
    // that run is shown and made once more, so the checks judge vmpack.exe
    // rather than the emulator. Every command the tests run is safe to
    // repeat: a refused one wrote nothing.
    if (program.windows && outcome.status != 0 && outcome.err.empty()) {
        std::fprintf(stderr, "note: wine64 ended vmpack.exe with status %d and no message (stdout: \"%s\"); running it again\n",
                     outcome.status, outcome.out.c_str());
        outcome = RunOnce(program, folder, args);
    }
    return outcome;
}

void EachVmpack::SetUp()
{
    if (std::string(GetParam()) == "Linux") {
        program = LinuxVmpack();
        return;
    }
    std::string why;
    if (!WindowsVmpack(&program, &why)) {
        if (why.empty())
            GTEST_SKIP() << "vmpack.exe was not built";
        FAIL() << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, EachVmpack, testing::Values("Linux", "Windows"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
