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
#include <sstream>
#include <string>
#include <vector>

#include "package_view.h"
#include "stub_image.h"
#include "vmpack_program.h"

namespace {

// The signing tool as the program under test must name it.
std::string SignerFor(const VmpackProgram& program)
{
    // The native program is given the signer's Linux path as it stands.
    if (!program.windows)
        return TEST_SIGNER;
    std::string exe = VMPACK_WINDOWS_EXE;  // .../win64/tools/vmpack.exe
    // Under Wine, test_signer.exe sits in the folder above tools/, and its path becomes a Windows
    // one: backslashes, on the Z: drive that maps the Linux root.
    std::string path = exe.substr(0, exe.rfind("/tools/")) + "/test_signer.exe";
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

std::string Sandbox()
{
    // mkdtemp fills the XXXXXX in place, so every call yields a new, empty folder.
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

// Builds the build arguments with --sign-command set to command; "-o s.exe" is added unless more
// already gives -o or --output=, and a --saver in more replaces the saver value in args instead of
// appearing twice.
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

// True while a process runs the tool with these first arguments.
bool ToolRuns(const std::string& mode, const std::string& folder)
{
    DIR* proc = opendir("/proc");
    bool found = false;
    // Reading stops at the first match, or at once when /proc cannot be opened.
    while (dirent* e = proc != nullptr && !found ? readdir(proc) : nullptr) {
        std::string line = ReadAll(std::string("/proc/") + e->d_name + "/cmdline");
        std::vector<std::string> words;
        std::stringstream parts(line);
        for (std::string word; std::getline(parts, word, '\0');)
            words.push_back(word);
        // cmdline holds the arguments separated by NULs; a match needs argv[0] to be exactly
        // TEST_SIGNER, argv[1] the mode and argv[2] to start with folder.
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
    // Sorted, so two listings of the same folder compare equal with == whatever order readdir
    // gave.
    std::sort(files.begin(), files.end());
    return files;
}

// Scratch folders left where the program under test makes them (Wine's
// temporary folder is the user's profile, or its Temp folder, by prefix).
size_t LeftScratchFolders(const VmpackProgram& program, const std::string& tmp)
{
    // Scratch folders are named vmpack-sign-*; under Wine they may also appear in any of the
    // profile or temp places in the prefix's drive_c.
    std::vector<std::string> places = {tmp + "/vmpack-sign-*"};
    if (program.windows)
        for (const char* under : {"users/*", "users/*/Temp", "users/*/AppData/Local/Temp", "windows/temp"})
            places.push_back(std::string(VMPACK_WINE_PREFIX) + "/drive_c/" + under + "/vmpack-sign-*");
    size_t n = 0;
    for (const std::string& where : places) {
        glob_t found = {};
        // glob gives nonzero when nothing matches; globfree is still called, on the zeroed struct.
        if (glob(where.c_str(), 0, nullptr, &found) == 0)
            n += found.gl_pathc;
        globfree(&found);
    }
    return n;
}

bool ListsSignature(const VmpackProgram& program, const std::string& dir, const std::string& installer)
{
    // An installer name starting with '-' is given as "./-x.exe" so that list takes it as a path,
    // not an option.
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
    // The blank in "Signing Kits" and in "test signer" makes the program path need quotes in the
    // sign command.
    std::string toolDir = std::string(mkdtemp(toolPattern)) + "/Signing Kits";
    mkdir(toolDir.c_str(), 0755);
    std::string spaced = toolDir + "/test signer" + (program.windows ? ".exe" : "");
    // The copy is read from Linux, so under Wine the "Z:" is dropped and backslashes turned back
    // into slashes.
    std::string source = program.windows ? signer.substr(2) : signer;
    std::replace(source.begin(), source.end(), '\\', '/');
    WriteAll(spaced, ReadAll(source));
    chmod(spaced.c_str(), 0755);
    if (program.windows) {
        // Written by its Linux path, the copy is then named to vmpack.exe by its Wine path.
        std::replace(spaced.begin(), spaced.end(), '/', '\\');
        spaced = "Z:" + spaced;
    }
    // Each case gives the build arguments, the expected exit status and stderr text, the folder
    // entries a run may add or change, and an optional step that plants files in the sandbox
    // before the run.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* says;                   // in the one stderr line ("" when it succeeds)
        std::vector<std::string> written;   // the entries it may add or change
        std::function<void(const std::string&)> prepare;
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
    // Every case runs in a fresh sandbox with TMPDIR pointed at its tmp folder, so any scratch
    // folder left lands where LeftScratchFolders looks; TMPDIR is unset again right after the run.
    for (const Case& c : cases) {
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
        // An empty says means stderr must be empty; otherwise stderr must be exactly one line
        // containing that text.
        if (c.says[0] == '\0') {
            EXPECT_EQ(run.err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
        }
        auto after = Files(dir);
        // A failed build must leave every entry and its contents as they were, including an
        // earlier s.exe.
        if (c.status != 0) {
            EXPECT_TRUE(after == before) << c.what << ": a failed build changed the folder";
        }
        // On success, an entry that is new or changed must be one of the names in written.
        for (const auto& f : after) {
            bool mayChange = std::find(c.written.begin(), c.written.end(), f.first) != c.written.end();
            bool same = std::find(before.begin(), before.end(), f) != before.end();
            EXPECT_TRUE(same || mayChange) << c.what << " wrote " << f.first;
        }
        // PWN can exist only if $(touch PWN) or mkdir PWN from a command or name was run by a
        // shell.
        EXPECT_EQ(access((dir + "/PWN").c_str(), F_OK), -1) << c.what << ": a name ran as a command";
        EXPECT_EQ(LeftScratchFolders(program, tmp), 0u) << c.what << ": the signing folder was left behind";
        if (c.status == 0) {
            // For successful cases written[0] is the installer, which list must show with a
            // certificate table.
            EXPECT_TRUE(ListsSignature(program, dir, c.written[0])) << c.what;
        }
        // The case is recognised by the words in its description.
        if (std::string(c.what).find("earlier") != std::string::npos) {
            EXPECT_EQ(ReadAll(dir + "/s.exe"), "an earlier installer");
        }
        if (std::string(c.what).find("reach the tool") != std::string::npos) {
            std::string log = ReadAll(dir + "/log.txt");
            // Three runs (saver, uninstaller, installer), each with the same first words.
            std::string words = "a b\nc\"d\n%OS%\n$(touch\nPWN)\n-x=";
            // The log puts each argument on its own line: "a b" arrives as one word, 'c"d' as c"d,
            // and %OS%, $(touch and PWN) unexpanded.
            EXPECT_EQ(log.rfind(words, 0), 0u) << log;
            EXPECT_NE(log.find("saver.scr\n"), std::string::npos) << log;
            // The installer's own run signs a scratch copy named installer.exe, not s.exe.
            EXPECT_NE(log.find("installer.exe\n"), std::string::npos) << log;
        }
    }
}

TEST_P(EachVmpack, SigningLetsNoNameBecomeACommandAndLeavesNoUnsignedFile)
{
    CheckSigning(program);
}

// vmpack ended by a signal while the tool runs: the tool is ended too,
// and neither the signing folder nor an installer is left.
TEST(Signing, InterruptedBuildLeavesNothing)
{
    std::string dir = Sandbox();
    std::string tmp = dir + "/tmp";
    mkdir(tmp.c_str(), 0700);
    setenv("TMPDIR", tmp.c_str(), 1);
    // The child runs the native vmpack itself, so the parent holds its pid to signal; TMPDIR set
    // before the fork is inherited by it.
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<std::string> args = SignedBuild(std::string(TEST_SIGNER) + " hang {in} {out}");
        // The pointers point into args, which lives until execv replaces the process.
        std::vector<char*> argv = {const_cast<char*>(VMPACK_EXE)};
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(VMPACK_EXE, argv.data());
        _exit(127);
    }
    unsetenv("TMPDIR");
    // Wait until the tool runs on the saver's copy.
    glob_t found = {};
    // Polls up to 500 times at 20 ms, about ten seconds, for the saver's copy in a scratch folder,
    // showing signing has begun.
    for (int i = 0; i < 500; ++i) {
        globfree(&found);
        found = {};
        if (glob((tmp + "/vmpack-sign-*/saver.scr").c_str(), 0, nullptr, &found) == 0)
            break;
        usleep(20000);
    }
    ASSERT_EQ(found.gl_pathc, 1u);
    globfree(&found);
    // Gives the tool time to be started on that copy before the signal arrives.
    usleep(100000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The status must show vmpack ended by SIGTERM, not an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // TMPDIR held only vmpack's scratch folders, so it must now be empty.
    EXPECT_EQ(Files(tmp).size(), 0u) << "the signing folder was left behind";
    // No installer may appear, not even an unsigned one.
    EXPECT_EQ(access((dir + "/s.exe").c_str(), F_OK), -1);
    // The tool itself was ended: no process runs it any longer.
    EXPECT_FALSE(ToolRuns("hang", tmp));
}
