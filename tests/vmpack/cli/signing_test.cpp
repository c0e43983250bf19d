// The author's signing tool, run by vmpack build and by vmpack.exe under
// wine64 from one table: the tool is started from an argument vector, so
// no name in a path, a file or the command reaches a shell; its copies are
// checked; the output takes its name only once signed; and its private
// folder is gone whatever happens.
#include <gtest/gtest.h>

#include <dirent.h>
#include <glob.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "package/package_view.h"
#include "stub_image.h"
#include "tool_process.h"
#include "vmpack_program.h"

namespace {

// The signing tool as the program under test must name it.
std::string SignerFor(const VmpackProgram& program)
{
    if (!program.windows)
        return TEST_SIGNER;
    std::string exe = VMPACK_WINDOWS_EXE;  // .../win64/tools/vmpack.exe
    std::string path = exe.substr(0, exe.rfind("/tools/")) + "/test_signer.exe";
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

std::string Sandbox()
{
    char pattern[] = "/tmp/vmpack-signing-XXXXXX";
    std::string dir = mkdtemp(pattern);
    StubLayout layout;
    layout.fileSize = 0x600;  // a bare stub, as built
    std::vector<uint8_t> stub = MakeStubImage(layout);
    std::string image(stub.begin(), stub.end());
    WriteAll(dir + "/stub.exe", image);
    WriteAll(dir + "/saver.scr", image);  // any Windows program signs
    WriteAll(dir + "/uninst.exe", image);
    WriteAll(dir + "/data.bin", std::string(300, 'd'));
    return dir;
}

std::vector<std::string> SignedBuild(const std::string& command, std::vector<std::string> more = {})
{
    std::vector<std::string> args = {"build", "-q", "--stub", "stub.exe", "--name", "Aurora", "--saver", "saver.scr",
                                     "--data", "data.bin", "--uninstaller", "uninst.exe", "--level", "fast",
                                     "--sign-command", command};
    if (std::find(more.begin(), more.end(), "-o") == more.end() &&
        std::find_if(more.begin(), more.end(), [](const std::string& a) { return a.rfind("--output=", 0) == 0; }) ==
            more.end())
        more.insert(more.end(), {"-o", "s.exe"});
    for (size_t i = 0; i + 1 < more.size(); ++i) {
        auto given = std::find(args.begin(), args.end(), more[i]);
        if (more[i] == "--saver" && given != args.end()) {
            given[1] = more[i + 1];
            more.erase(more.begin() + i, more.begin() + i + 2);
        }
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// True once happened() is, looked at every 10 ms for up to a minute: what
// the tests wait for takes a moment on a quiet machine and longer on a
// loaded one, and only a fault takes a minute.
bool WithinAMinute(const std::function<bool()>& happened)
{
    for (int i = 0; i < 6000; ++i) {
        if (happened())
            return true;
        usleep(10000);
    }
    return false;
}

// True while a process runs the tool with these first arguments.
bool ToolRuns(const std::string& mode, const std::string& folder)
{
    DIR* proc = opendir("/proc");
    bool found = false;
    while (dirent* e = proc != nullptr && !found ? readdir(proc) : nullptr) {
        std::string line = ReadAll(std::string("/proc/") + e->d_name + "/cmdline");
        std::vector<std::string> words;
        std::stringstream parts(line);
        for (std::string word; std::getline(parts, word, '\0');)
            words.push_back(word);
        found = words.size() > 2 && words[0] == TEST_SIGNER && words[1] == mode && words[2].rfind(folder, 0) == 0;
    }
    if (proc != nullptr)
        closedir(proc);
    return found;
}

// The entries of a folder, not descending: name -> contents.
std::vector<std::pair<std::string, std::string>> Files(const std::string& dir)
{
    std::vector<std::pair<std::string, std::string>> files;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d != nullptr ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            files.push_back({e->d_name, ReadAll(dir + "/" + e->d_name)});
    if (d != nullptr)
        closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// Scratch folders left where the program under test makes them (Wine's
// temporary folder is the user's profile, or its Temp folder, by prefix).
std::vector<std::string> ScratchFolders(const VmpackProgram& program, const std::string& tmp,
                                        const std::string& inside = "")
{
    std::vector<std::string> places = {tmp + "/vmpack-sign-*"};
    if (program.windows)
        for (const char* under : {"users/*", "users/*/Temp", "users/*/AppData/Local/Temp", "windows/temp"})
            places.push_back(std::string(VMPACK_WINE_PREFIX) + "/drive_c/" + under + "/vmpack-sign-*");
    std::vector<std::string> folders;
    for (const std::string& where : places) {
        glob_t found = {};
        if (glob((where + inside).c_str(), 0, nullptr, &found) == 0)
            folders.insert(folders.end(), found.gl_pathv, found.gl_pathv + found.gl_pathc);
        globfree(&found);
    }
    return folders;
}

size_t LeftScratchFolders(const VmpackProgram& program, const std::string& tmp)
{
    return ScratchFolders(program, tmp).size();
}

// A path of this machine as the program under test names it.
std::string PathFor(const VmpackProgram& program, std::string path)
{
    if (!program.windows)
        return path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

// While the tool runs "nest", plants links in the sub-folder it made in the
// scratch folder, to a folder and to a file outside it, and returns the
// sub-folder ("" when it never appeared). Wine plants no link itself, and
// shows a Windows program a Linux link to a folder as a reparse point, but
// a link to a file as the file itself (through any call, DeleteFileW
// included), so for vmpack.exe only the folder link is planted.
std::string PlantLinksInScratch(const VmpackProgram& program, const std::string& tmp, const std::string& outside)
{
    std::string planted;
    WithinAMinute([&] {
        std::vector<std::string> ready = ScratchFolders(program, tmp, "/sub/ready");
        if (ready.empty())
            return false;
        std::string sub = ready[0].substr(0, ready[0].size() - std::string("/ready").size());
        std::string fileLink = sub + "/file-link";
        if ((program.windows || symlink((outside + "/keep.txt").c_str(), fileLink.c_str()) == 0) &&
            symlink(outside.c_str(), (sub + "/link").c_str()) == 0)
            planted = sub;
        return true;
    });
    return planted;
}

// A folder outside the sandbox with a file and a sub-folder, which no
// removal of the scratch folder may touch.
std::string MakeOutsideFolder()
{
    char pattern[] = "/tmp/vmpack-outside-XXXXXX";
    std::string outside = mkdtemp(pattern);
    WriteAll(outside + "/keep.txt", "keep me");
    mkdir((outside + "/inner").c_str(), 0755);
    WriteAll(outside + "/inner/keep.txt", "keep me too");
    return outside;
}

bool OutsideIsWhole(const std::string& outside)
{
    return ReadAll(outside + "/keep.txt") == "keep me" && ReadAll(outside + "/inner/keep.txt") == "keep me too";
}

// True once the process is gone (or only a zombie), within a minute.
bool ProcessEnds(const VmpackProgram& program, const std::string& pid)
{
    if (program.windows) {
        std::string signer = SignerFor(program).substr(2);
        std::replace(signer.begin(), signer.end(), '\\', '/');
        VmpackProgram waiter = program;
        waiter.prefix = {program.prefix[0], signer};
        return RunVmpackIn(waiter, "/tmp", {"gone", pid}).status == 0;
    }
    return WithinAMinute([&] {
        std::string stat = ReadAll("/proc/" + pid + "/stat");
        size_t end = stat.rfind(')');
        return stat.empty() || (end != std::string::npos && stat.compare(end, 4, ") Z ") == 0);
    });
}

bool ListsSignature(const VmpackProgram& program, const std::string& dir, const std::string& installer)
{
    Outcome listing = RunVmpackIn(program, dir, {"list", installer[0] == '-' ? "./" + installer : installer});
    return listing.status == 0 && listing.out.find("signature:      certificate table of") != std::string::npos;
}

}  // namespace

void CheckSigning(const VmpackProgram& program)
{
    const std::string signer = SignerFor(program);
    const std::string quoted = "\"" + signer + "\"";
    // A copy of the tool in a folder with a blank, named in quotes as the
    // usual Windows place of a signing tool must be.
    char toolPattern[] = "/tmp/vmpack-tool-XXXXXX";
    std::string toolDir = std::string(mkdtemp(toolPattern)) + "/Signing Kits";
    mkdir(toolDir.c_str(), 0755);
    std::string spaced = toolDir + "/test signer" + (program.windows ? ".exe" : "");
    std::string source = program.windows ? signer.substr(2) : signer;
    std::replace(source.begin(), source.end(), '\\', '/');
    WriteAll(spaced, ReadAll(source));
    chmod(spaced.c_str(), 0755);
    if (program.windows) {
        std::replace(spaced.begin(), spaced.end(), '/', '\\');
        spaced = "Z:" + spaced;
    }
    std::string batchNamed = toolDir + "/sign.cmd";
    WriteAll(batchNamed, ReadAll(source));
    chmod(batchNamed.c_str(), 0755);
    batchNamed = PathFor(program, batchNamed);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* says;                   // in the one stderr line ("" when it succeeds)
        std::vector<std::string> written;   // the entries it may add or change
        std::function<void(const std::string&)> prepare;
        bool posixOnly = false;             // what a Windows program cannot make
    } cases[] = {
        {"a tool that writes a signed copy", SignedBuild(quoted + " sign {in} {out}"), 0, "", {"s.exe"}, nullptr},
        {"a tool that signs in place", SignedBuild(quoted + " sign {file}"), 0, "", {"s.exe"}, nullptr},
        {"a quoted program path with a blank", SignedBuild("\"" + spaced + "\" sign {in} {out}"), 0, "", {"s.exe"},
         nullptr},
        {"quotes, % and $( ) in the command reach the tool as words",
         SignedBuild(quoted + " args log.txt \"a b\" 'c\"d' %OS% $(touch PWN) -x=\"{in}\" {in} {out}"), 0, "",
         {"s.exe", "log.txt"}, nullptr},
        {"an output name holding {out} and shell syntax",
         SignedBuild(quoted + " sign {in} {out}", {"-o", "x{out}$(touch PWN)&mkdir PWN&y.exe"}), 0, "",
         {"x{out}$(touch PWN)&mkdir PWN&y.exe"}, nullptr},
        {"a saver name holding {out} and shell syntax",
         SignedBuild(quoted + " sign {in} {out}", {"--saver", "Aurora.{out}$(touch PWN)"}), 0, "", {"s.exe"},
         [](const std::string& d) { WriteAll(d + "/Aurora.{out}$(touch PWN)", ReadAll(d + "/saver.scr")); }},
        {"an output that starts with -", SignedBuild(quoted + " sign {in} {out}", {"--output=-x.exe"}), 0, "",
         {"-x.exe"}, nullptr},
        {"a file beside the output named like a signed copy", SignedBuild(quoted + " sign {in} {out}"), 0, "",
         {"s.exe"}, [](const std::string& d) { WriteAll(d + "/s.exe.signed", "not mine"); }},
        // Copies larger than their kind can be (sparse files) are refused
        // before any of them is read.
        {"a saver copy larger than a packaged file", SignedBuild(quoted + " huge saver.scr 3072 {in} {out}"), 2,
         "saver.scr: the signing command left a copy of 3221225472 bytes, more than the 2147483647 a packaged file "
         "can be; none of it was read", {}, nullptr},
        {"an installer copy larger than an installer", SignedBuild(quoted + " huge installer.exe 4200 {file}"), 2,
         "s.exe: the signing command left a copy of 4404019200 bytes, more than the 4294967295 an installer can be",
         {}, nullptr},
        {"a FIFO left as the copy", SignedBuild(quoted + " fifo {in} {out}"), 2,
         "saver.scr: the signing command left a copy that is not a regular file", {}, nullptr, true},
        // Windows runs a batch file through cmd.exe, which would read the
        // words as commands: refused before anything runs. Elsewhere a
        // program may have any name.
        {"a program named like a batch file", SignedBuild("\"" + batchNamed + "\" sign {in} {out}"),
         program.windows ? 1 : 0, program.windows ? "is a batch file, which Windows runs through cmd.exe" : "",
         {"s.exe"}, nullptr},
        {"a tool that writes junk", SignedBuild(quoted + " junk {in} {out}"), 2,
         "saver.scr: the signing command left a file that is not a signed Windows program", {}, nullptr},
        {"a tool that fails keeps an earlier installer", SignedBuild(quoted + " fail {file}"), 2,
         "saver.scr: the signing command failed (it exited with status 3)", {},
         [](const std::string& d) { WriteAll(d + "/s.exe", "an earlier installer"); }},
        {"a tool that signs over the package", SignedBuild(quoted + " over {in} {out}"), 2,
         "s.exe: damaged installer", {},
         nullptr},
        {"a tool that hangs is ended", SignedBuild(quoted + " hang {in} {out}", {"--sign-timeout", "1"}), 2,
         "saver.scr: the signing command did not finish within 1 seconds and was ended", {}, nullptr},
        {"a tool that is not there", SignedBuild("no-such-signing-tool {file}"), 2,
         "saver.scr: the signing command cannot start \"no-such-signing-tool\"", {}, nullptr},
        {"an unclosed quote", SignedBuild(quoted + " sign \"{file}"), 1, "--sign-command", {}, nullptr},
        {"a time limit that is none", SignedBuild(quoted + " sign {file}", {"--sign-timeout", "0"}), 1,
         "--sign-timeout \"0\"", {}, nullptr},
    };
    for (const Case& c : cases) {
        if (c.posixOnly && program.windows)
            continue;
        std::string dir = Sandbox();
        std::string tmp = dir + "/tmp";
        mkdir(tmp.c_str(), 0700);
        setenv("TMPDIR", tmp.c_str(), 1);
        if (c.prepare)
            c.prepare(dir);
        auto before = Files(dir);
        Outcome run = RunVmpackIn(program, dir, c.args);
        unsetenv("TMPDIR");
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        if (c.says[0] == '\0') {
            EXPECT_EQ(run.err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        }
        auto after = Files(dir);
        if (c.status != 0) {
            EXPECT_TRUE(after == before) << c.what << ": a failed build changed the folder";
        }
        for (const auto& f : after) {
            bool mayChange = std::find(c.written.begin(), c.written.end(), f.first) != c.written.end();
            bool same = std::find(before.begin(), before.end(), f) != before.end();
            EXPECT_TRUE(same || mayChange) << c.what << " wrote " << f.first;
        }
        EXPECT_EQ(access((dir + "/PWN").c_str(), F_OK), -1) << c.what << ": a name ran as a command";
        EXPECT_EQ(LeftScratchFolders(program, tmp), 0u) << c.what << ": the signing folder was left behind";
        if (c.status == 0) {
            EXPECT_TRUE(ListsSignature(program, dir, c.written[0])) << c.what;
        }
        if (std::string(c.what).find("earlier") != std::string::npos) {
            EXPECT_EQ(ReadAll(dir + "/s.exe"), "an earlier installer");
        }
        if (std::string(c.what).find("reach the tool") != std::string::npos) {
            std::string log = ReadAll(dir + "/log.txt");
            // Three runs (saver, uninstaller, installer), each with the same first words.
            std::string words = "a b\nc\"d\n%OS%\n$(touch\nPWN)\n-x=";
            EXPECT_EQ(log.rfind(words, 0), 0u) << log;
            EXPECT_NE(log.find("saver.scr\n"), std::string::npos) << log;
            EXPECT_NE(log.find("installer.exe\n"), std::string::npos) << log;
        }
    }
}

TEST_P(EachVmpack, SigningLetsNoNameBecomeACommandAndLeavesNoUnsignedFile)
{
    CheckSigning(program);
}

// vmpack ended by a signal while the tool runs: the tool is ended too, with
// the child it started (in the tool's process group, or in a session of its
// own), and neither the signing folder (with the sub-folders and links the
// tool left in it) nor an installer is left.
TEST(Signing, InterruptedBuildLeavesNothing)
{
    for (const char* start : {"orphan", "session"}) {
        SCOPED_TRACE(start);
        std::string dir = Sandbox();
        std::string tmp = dir + "/tmp";
        mkdir(tmp.c_str(), 0700);
        std::string kids = dir + "/kids";
        mkdir(kids.c_str(), 0755);
        std::string outside = MakeOutsideFolder();
        setenv("TMPDIR", tmp.c_str(), 1);
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(127);
            std::vector<std::string> args =
                SignedBuild(std::string(TEST_SIGNER) + " " + start + " " + kids + " nest {file} hang");
            std::vector<char*> argv = {const_cast<char*>(VMPACK_EXE)};
            for (std::string& a : args)
                argv.push_back(&a[0]);
            argv.push_back(nullptr);
            execv(VMPACK_EXE, argv.data());
            _exit(127);
        }
        unsetenv("TMPDIR");
        // Once the links are in place, the tool runs (and waits) on the saver's copy.
        ASSERT_NE(PlantLinksInScratch(LinuxVmpack(), tmp, outside), "");
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        EXPECT_EQ(Files(tmp).size(), 0u) << "the signing folder was left behind";
        EXPECT_TRUE(OutsideIsWhole(outside)) << "a link in the signing folder was followed";
        EXPECT_EQ(access((dir + "/s.exe").c_str(), F_OK), -1);
        // The tool itself was ended, and its child: no process runs it any
        // longer, once the kernel has finished the killed tool.
        EXPECT_TRUE(WithinAMinute([&] { return !ToolRuns(start, kids); }));
        std::string child = ReadAll(kids + "/child.pid");
        ASSERT_FALSE(child.empty());
        EXPECT_TRUE(ProcessEnds(LinuxVmpack(), child));
        EXPECT_EQ(access((kids + "/late.txt").c_str(), F_OK), -1) << "the tool's child outlived vmpack";
    }
}

// The scratch folder is removed whole, however the tool filled it, and a
// link in it is removed itself: the folder and the file it points to stay.
TEST_P(EachVmpack, TheScratchFolderGoesWithoutFollowingALink)
{
    std::string dir = Sandbox();
    std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    std::string outside = MakeOutsideFolder();
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string sub;
    std::thread planter([&] { sub = PlantLinksInScratch(program, tmp, outside); });
    Outcome run = RunVmpackIn(program, dir, SignedBuild("\"" + SignerFor(program) + "\" nest {file} fail"));
    planter.join();
    unsetenv("TMPDIR");
    ASSERT_NE(sub, "") << "the tool's sub-folder never appeared";
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("saver.scr: the signing command failed (it exited with status 3)"), std::string::npos)
        << run.err;
    EXPECT_TRUE(OutsideIsWhole(outside)) << "a link in the signing folder was followed";
    if (!program.windows) {
        EXPECT_EQ(LeftScratchFolders(program, tmp), 0u) << "the signing folder was left behind";
        return;
    }
    // Wine opens a Linux link to a folder as the folder it points to, even
    // asked not to, and cannot remove it through any Windows call, so the
    // link and the folders above it stay; what it points to must too. The
    // rest of the tool's files are gone.
    EXPECT_EQ(access((sub + "/deeper").c_str(), F_OK), -1) << "the tool's own sub-folder was left";
    std::string scratch = sub.substr(0, sub.rfind('/'));
    unlink((sub + "/link").c_str());
    rmdir(sub.c_str());
    rmdir(scratch.c_str());
}

// Whatever the tool starts ends with it: when it runs past its time, and
// when it ends on its own leaving a child behind, even a child in a session
// of its own (out of the tool's process group; on Windows, one that asks to
// leave the tool's job). The child would write late.txt thirty seconds
// after it started.
TEST_P(EachVmpack, WhatTheToolStartsEndsWithIt)
{
    struct Case {
        const char* what;
        const char* start;  // how the tool starts its child
        const char* then;   // what the tool does after starting it
        std::vector<std::string> more;
        int status;
        const char* says;
    } cases[] = {
        {"a tool that runs past its time", "orphan", "hang {in} {out}", {"--sign-timeout", "1"}, 2,
         "saver.scr: the signing command did not finish within 1 seconds"},
        {"a tool that signs and leaves a child running", "orphan", "sign {in} {out}", {}, 0, ""},
        {"a tool whose child has a session of its own, past its time", "session", "hang {in} {out}",
         {"--sign-timeout", "1"}, 2, "saver.scr: the signing command did not finish within 1 seconds"},
        {"a tool that signs and leaves a child with a session of its own", "session", "sign {in} {out}", {}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string dir = Sandbox();
        std::string kids = dir + "/kids";
        mkdir(kids.c_str(), 0755);
        std::string command = "\"" + SignerFor(program) + "\" " + c.start + " \"" + PathFor(program, kids) + "\" " + c.then;
        Outcome run = RunVmpackIn(program, dir, SignedBuild(command, c.more));
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        std::string pid = ReadAll(kids + "/child.pid");
        ASSERT_FALSE(pid.empty()) << c.what << ": the tool started no child";
        EXPECT_TRUE(ProcessEnds(program, pid)) << c.what << ": the child still runs";
        EXPECT_EQ(access((kids + "/late.txt").c_str(), F_OK), -1) << c.what << ": the child outlived the tool";
    }
}

// Where Windows would search first: a bare name is looked for over PATH
// alone, never in the current folder (an unzipped project's signtool.exe).
TEST(Signing, WindowsFindsABareProgramNameOverPathOnly)
{
    REQUIRE_WINDOWS_VMPACK(program);
    std::string signer = SignerFor(program).substr(2);
    std::replace(signer.begin(), signer.end(), '\\', '/');
    char pattern[] = "/tmp/vmpack-path-XXXXXX";
    std::string onPath = mkdtemp(pattern);
    WriteAll(onPath + "/mysigner.exe", ReadAll(signer));
    struct Case {
        const char* what;
        std::string command;
        bool inPath;          // the signer lies in a folder of PATH too
        int status;
        const char* says;
    } cases[] = {
        {"a signer in the current folder only", "mysigner args log.txt {in} {out}", false, 2,
         "cannot start \"mysigner\" (not found in the folders of PATH"},
        {"a signer on PATH, found without its suffix", "mysigner sign {in} {out}", true, 0, ""},
        {"a signer on PATH, named with its suffix", "mysigner.exe sign {in} {out}", true, 0, ""},
        {"a signer in the current folder, named as a path", ".\\mysigner.exe args log.txt {in} {out}", false, 0,
         ""},
    };
    for (const Case& c : cases) {
        std::string dir = Sandbox();
        // In the current folder: the signer (that logs), or, where PATH has
        // the real one, a file that is no program at all.
        WriteAll(dir + "/mysigner.exe", c.inPath ? "MZ but no program" : ReadAll(signer));
        if (c.inPath)
            setenv("WINEPATH", PathFor(program, onPath).c_str(), 1);
        Outcome run = RunVmpackIn(program, dir, SignedBuild(c.command));
        unsetenv("WINEPATH");
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        bool logged = access((dir + "/log.txt").c_str(), F_OK) == 0;
        EXPECT_EQ(logged, c.status == 0 && c.command.find(" args ") != std::string::npos) << c.what;
    }
}

// Running out of memory anywhere in a command ends it with status 2 and one
// plain line, never an abort, and the signing folder goes too.
TEST(Signing, RunningOutOfMemoryEndsWithStatus2AndNoScratchFolder)
{
    std::string dir = Sandbox();
    std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    testing::internal::CaptureStderr();
    int status = RunCommand([] {
        std::string folder, error;
        EXPECT_TRUE(MakeScratchFolder(&folder, &error)) << error;
        mkdir((folder + "/sub").c_str(), 0700);
        WriteAll(folder + "/sub/copy.exe", "MZ");
        throw std::bad_alloc();
        return 0;
    });
    std::string said = testing::internal::GetCapturedStderr();
    unsetenv("TMPDIR");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(said.rfind("vmpack: not enough memory to finish", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(Files(tmp).size(), 0u) << "the signing folder was left behind";
}
