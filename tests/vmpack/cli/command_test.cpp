// The vmpack program itself, run in a throw-away folder: every refused
// request gives its status, one stderr line naming what the user typed, and
// writes nothing outside the folder it may write to; --help says what the
// toolkit's manual says.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builder.h"
#include "request/exit_status.h"
#include "help_text.h"
#include "format/manifest.h"
#include "open_file.h"
#include "output_files.h"
#include "package/package_view.h"
#include "media/photo_conversion.h"
#include "slideshow_input.h"
#include "stub_image.h"
#include "test_pictures.h"
#ifdef VM_PHOTO_FIXTURES
#include "photo_fixtures.h"
#ifdef VM_PHOTO_FIXTURES
#include "hostile_photos.h"
#endif
#endif
#include "vmpack_program.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The shared helpers, by the names these tests use.
const auto& Write = WriteAll;
const auto& Read = ReadAll;

// Runs vmpack (the Linux build unless told) with these arguments inside folder.
Outcome RunVmpack(const std::string& folder, const std::vector<std::string>& args,
                  const VmpackProgram& program = LinuxVmpack())
{
    return RunVmpackIn(program, folder, args);
}

// Everything below a folder, links not followed: path -> what it is.
void Snapshot(const std::string& root, const std::string& relative, std::map<std::string, std::string>* entries)
{
    DIR* dir = opendir((root + "/" + relative).c_str());
    if (dir == nullptr)
        return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        std::string path = relative.empty() ? name : relative + "/" + name;
        std::string full = root + "/" + path;
        struct stat st;
        lstat(full.c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            char target[512] = {};
            (*entries)[path] = "link " + std::string(target, readlink(full.c_str(), target, sizeof target - 1));
        } else if (S_ISDIR(st.st_mode)) {
            (*entries)[path] = "folder";
            Snapshot(root, path, entries);
        } else {
            (*entries)[path] = "file " + Read(full);
        }
    }
    closedir(dir);
}

std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    Snapshot(root, "", &entries);
    return entries;
}

// Paths that differ between two snapshots.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after)
{
    std::vector<std::string> changed;
    for (const auto& b : before) {
        auto a = after.find(b.first);
        if (a == after.end() || a->second != b.second)
            changed.push_back(b.first);
    }
    for (const auto& a : after)
        if (before.count(a.first) == 0)
            changed.push_back(a.first);
    return changed;
}

// A fresh folder with a stub, inputs, a sound installer and a bare stub.
std::string MakeSandbox()
{
    std::string top = MakeTempFolder("vmpack-command");
    std::string dir = top + "/work";
    mkdir(dir.c_str(), 0777);
    StubLayout layout;
    layout.fileSize = 0x600;  // zero-filled after the manifest's place: a bare stub
    Bytes stub = MakeStubImage(layout);
    Write(dir + "/stub.exe", std::string(stub.begin(), stub.end()));
    std::string text;
    while (text.size() < 20000)
        text += "aurora over the hills at night ";
    Write(dir + "/saver.scr", text);
    Write(dir + "/data.bin", std::string(300, 'd'));
    Write(dir + "/uninst.exe", std::string(400, 'u'));
    Write(dir + "/chime.wav", std::string(500, 'w'));
    Write(dir + "/licence.txt", "Use it kindly.\n");
    Write(dir + "/empty.bin", "");
    Write(dir + "/long-licence.txt", std::string(70000, 'L'));
    mkdir((dir + "/outside").c_str(), 0777);
    Write(dir + "/outside/keep.txt", "keep me");
    BuildOptions o;
    o.stubPath = dir + "/stub.exe";
    o.outputPath = dir + "/good.exe";
    o.name = "Aurora";
    o.screenSaverPath = dir + "/saver.scr";
    o.dataPath = dir + "/data.bin";
    o.uninstallerPath = dir + "/uninst.exe";
    o.media = {{dir + "/chime.wav", ".WAV", '_', ""}};
    o.level = ENCODE_FAST;
    std::vector<BuiltRecord> built;
    Failure failure;
    EXPECT_TRUE(BuildInstaller(o, &built, &failure)) << failure.message;
    return dir;
}

// A build of the sandbox's files, named Aurora unless more names it.
std::vector<std::string> Build(std::vector<std::string> more)
{
    std::vector<std::string> args = {"build", "--stub", "stub.exe", "--saver", "saver.scr", "--data", "data.bin",
                                     "--uninstaller", "uninst.exe"};
    if (std::find(more.begin(), more.end(), "--name") == more.end())
        more.insert(more.end(), {"--name", "Aurora"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

}  // namespace

// Every refused request, run by the given build of vmpack. Under Wine a
// Linux symbolic link is what a Windows program sees as a reparse point
// (its attributes say so), so the planted links test the Windows build too.
void CheckRefusedCommands(const VmpackProgram& program)
{
    const std::string longName(MaxScreenSaverNameLength() + 1, 'N');
    const std::string longLine = "[package]\nname = " + std::string(200, 'n') + "\n";
    // Signing tools that fail, write nothing, or copy without signing, in
    // each system's own command interpreter.
    const std::string failingSigner = program.windows ? "cmd /c exit 1 {file}" : "false {file}";
    const std::string idleSigner = program.windows ? "cmd /c rem {in} {out}" : "true {in} {out}";
    const std::string copyingSigner = program.windows ? "cmd /c copy {in} {out}" : "cp {in} {out}";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* names;          // the stderr line names this ("" for a case that succeeds)
        const char* mayWrite;       // the one folder it may change ("" for none)
        std::function<void(const std::string&)> prepare;
    } cases[] = {
        // The output is one of the inputs, by any name.
        {"output is the stub", Build({"-o", "stub.exe"}), 1, "stub.exe", "", nullptr},
        {"output is the saver", Build({"-o", "saver.scr"}), 1, "saver.scr", "", nullptr},
        {"output is the data, as ./", Build({"-o", "./data.bin"}), 1, "./data.bin", "", nullptr},
        {"output is a hard link to the uninstaller", Build({"-o", "hard.exe"}), 1, "hard.exe", "",
         [](const std::string& d) { link((d + "/uninst.exe").c_str(), (d + "/hard.exe").c_str()); }},
        {"output is a link to a media file", Build({"--media", "chime.wav", "-o", "to-wav.exe"}), 1, "to-wav.exe", "",
         [](const std::string& d) { symlink("chime.wav", (d + "/to-wav.exe").c_str()); }},
        {"output is the licence", Build({"--licence", "licence.txt", "-o", "licence.txt"}), 1, "licence.txt", "",
         nullptr},
        {"output is the INI file", {"build", "--from", "a.ini", "-o", "a.ini"}, 1, "a.ini", "",
         [](const std::string& d) {
             Write(d + "/a.ini", "[package]\nstub = stub.exe\nname = A\nsaver = saver.scr\ndata = data.bin\n"
                                 "uninstaller = uninst.exe\n");
         }},
        // Whatever the command line or INI file asks for that cannot be built.
        {"missing --name", {"build", "--stub", "stub.exe", "-o", "x.exe", "--saver", "saver.scr", "--data",
                            "data.bin", "--uninstaller", "uninst.exe"}, 1, "--name", "", nullptr},
        {"name that cannot name a file", Build({"--name", "What?", "-o", "x.exe"}), 1, "What?", "", nullptr},
        {"name one byte too long", Build({"--name", longName, "-o", "x.exe"}), 1,
         "at most 251", "", nullptr},
        {"name Windows reserves for a device", Build({"--name", "Con.old", "-o", "x.exe"}), 1, "Con.old", "",
         nullptr},
        {"suffix Windows refuses", Build({"--media", "chime.wav,.W?V", "-o", "x.exe"}), 1, ".W?V", "", nullptr},
        {"destinations that differ only in case", Build({"--name", "JUK_0001", "--media", "chime.wav,.DAT", "-o",
                                                         "x.exe"}), 1, "chime.wav,.DAT", "", nullptr},
        {"licence with no Windows-1252 form", Build({"--licence", "snow.txt", "-o", "x.exe"}), 1, "snow.txt", "",
         [](const std::string& d) { Write(d + "/snow.txt", "Let it snow \xE2\x98\x83\n"); }},
        {"INI encoding that is none", {"build", "--from", "b.ini"}, 1, "b.ini:2", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\nencoding = latin-9\n"); }},
        {"licence over the limit", Build({"--licence", "long-licence.txt", "-o", "x.exe"}), 1, "long-licence.txt",
         "", nullptr},
        {"empty file", Build({"--media", "empty.bin", "-o", "x.exe"}), 1, "empty.bin", "", nullptr},
        {"unknown media kind", Build({"--media", "chime.wav,.WAV,jukebox", "-o", "x.exe"}), 1, "jukebox", "",
         nullptr},
        {"suffix too long", Build({"--media", "chime.wav,.ABCDEFGHIJKLMNOP", "-o", "x.exe"}), 1,
         ".ABCDEFGHIJKLMNOP", "", nullptr},
        {"suffix that leaves the folder", Build({"--media", "chime.wav,\\..\\x", "-o", "x.exe"}), 1, "\\..\\x", "",
         nullptr},
        {"unknown level", Build({"--level", "slow", "-o", "x.exe"}), 1, "slow", "", nullptr},
        {"media base out of range", Build({"--media-base", "70000", "-o", "x.exe"}), 1, "70000", "", nullptr},
        {"unknown option", Build({"--colour", "blue", "-o", "x.exe"}), 1, "--colour", "", nullptr},
        {"unknown command", {"bogus"}, 1, "bogus", "", nullptr},
        {"list without an installer", {"list"}, 1, "installer", "", nullptr},
        {"INI boolean that is none", {"build", "--from", "b.ini"}, 1, "b.ini:2", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\nstore = maybe\n"); }},
        {"INI unknown key", {"build", "--from", "b.ini"}, 1, "b.ini:3", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\nname = A\ncolour = blue\n"); }},
        {"INI media section without a file", {"build", "--from", "b.ini"}, 1, "b.ini:2", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\n[media]\nsuffix = .WAV\n[media]\nfile = x\n"); }},
        {"INI line too long for the parser", {"build", "--from", "b.ini"}, 1, "b.ini:2", "",
         [&](const std::string& d) { Write(d + "/b.ini", longLine); }},
        // A repeat would quietly replace what the first line said.
        {"INI key given twice", {"build", "--from", "b.ini"}, 1, "b.ini:3: \"name\" in [package] is given twice",
         "", [](const std::string& d) { Write(d + "/b.ini", "[package]\nname = A\nname = B\n"); }},
        {"INI licence and license", {"build", "--from", "b.ini"}, 1, "b.ini:3", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\nlicence = a.txt\nlicense = b.txt\n"); }},
        {"INI [package] twice", {"build", "--from", "b.ini"}, 1, "b.ini:3: the section [package] is given twice",
         "", [](const std::string& d) { Write(d + "/b.ini", "[package]\nname = A\n[package]\nstore = no\n"); }},
        {"INI [slideshow] key twice", {"build", "--from", "b.ini"}, 1, "b.ini:3", "",
         [](const std::string& d) { Write(d + "/b.ini", "[slideshow]\nseconds = 4\nseconds = 9\n"); }},
        {"INI sign_timeout that is none", {"build", "--from", "b.ini"}, 1, "b.ini:2: sign_timeout", "",
         [](const std::string& d) { Write(d + "/b.ini", "[package]\nsign_timeout = soon\n"); }},
        // Inputs that are no regular file, or larger than any build reads,
        // are refused before they are read (the large ones are sparse and
        // lie outside the sandbox, which the test reads back whole).
        {"list of a device", {"list", "/dev/zero"}, 2, "/dev/zero: is not a regular file", "", nullptr},
        {"INI file that is a device", {"build", "--from", "/dev/zero"}, 2, "/dev/zero: is not a regular file", "",
         nullptr},
        {"licence that is a device", Build({"--licence", "/dev/zero", "-o", "x.exe"}), 2,
         "/dev/zero: is not a regular file", "", nullptr},
        {"a folder as the licence", Build({"--licence", "outside", "-o", "x.exe"}), 2, "outside: is a folder", "",
         nullptr},
        {"INI file of 200 MB", {"build", "--from", "../big.ini"}, 1, "../big.ini: is 209715200 bytes", "",
         [](const std::string& d) {
             Write(d + "/../big.ini", "");
             EXPECT_EQ(truncate((d + "/../big.ini").c_str(), 200 << 20), 0);
         }},
        {"installer over 4 GiB", {"list", "../huge.exe"}, 2, "../huge.exe: is 4294967296 bytes", "",
         [](const std::string& d) {
             Write(d + "/../huge.exe", "");
             EXPECT_EQ(truncate((d + "/../huge.exe").c_str(), 1ll << 32), 0);
         }},
        {"licence file over what 65535 bytes can hold", Build({"--licence", "../long.txt", "-o", "x.exe"}), 2,
         "../long.txt: is 196609 bytes", "",
         [](const std::string& d) { Write(d + "/../long.txt", std::string(3 * 65535 + 4, 'L')); }},
        // Each under its own limit, together more than an installer holds:
        // refused from their sizes on disk, before any is read.
        {"inputs that together cannot fit in an installer",
         Build({"--media", "../big1.bin", "--media", "../big2.bin", "-o", "x.exe"}), 1,
         "x.exe: the installer cannot hold its inputs: they come to 230", "",
         [](const std::string& d) {
             for (const char* name : {"/../big1.bin", "/../big2.bin"}) {
                 Write(d + name, "");
                 EXPECT_EQ(truncate((d + name).c_str(), 1100ll << 20), 0);
             }
         }},
        {"pictures that together cannot fit in an installer",
         {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures", "../bigpics"}, 1,
         "x.exe: the installer cannot hold its inputs: they come to 230", "",
         [](const std::string& d) {
             Write(d + "/Slideshow.scr", "MZ");
             mkdir((d + "/../bigpics").c_str(), 0755);
             for (const char* name : {"/../bigpics/a.jpg", "/../bigpics/b.jpg"}) {
                 Write(d + name, "");
                 EXPECT_EQ(truncate((d + name).c_str(), 1100ll << 20), 0);
             }
         }},
        // Slideshows: what cannot go with --pictures, and its refusals.
        {"--sounds without --pictures", Build({"--sounds", "chime.wav", "-o", "x.exe"}), 1, "--sounds", "", nullptr},
        {"--pictures with --saver", Build({"--pictures", "chime.wav", "-o", "x.exe"}), 1, "--saver", "", nullptr},
        {"--fade that is no boolean", {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures",
                                       "pics", "--fade", "maybe"}, 1, "--fade \"maybe\"", "", nullptr},
        {"--seconds out of range", {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures",
                                    "pics", "--seconds", "0"}, 1, "--seconds", "", nullptr},
        {"--seconds that is no whole number", {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S",
                                               "--pictures", "pics", "--seconds", "2.5"}, 1,
         "\"2.5\" must be a whole number of seconds from 1 to 3600", "", nullptr},
        {"an empty picture folder", {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures",
                                     "pics"}, 1, "pics: the folder holds no picture", "",
         [](const std::string& d) {
             mkdir((d + "/pics").c_str(), 0755);
             Write(d + "/Slideshow.scr", "MZ");
         }},
        {"a sound file as a picture", {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures",
                                       "chime.wav"}, 1, "chime.wav: not a picture", "",
         [](const std::string& d) { Write(d + "/Slideshow.scr", "MZ"); }},
        {"include pattern that matches nothing", {"extract", "good.exe", "-o", "out", "-i", "nomatch*"}, 1,
         "nomatch*", "", nullptr},
        {"one of two patterns matches nothing", {"extract", "good.exe", "-o", "out", "-i", "*.wav", "-i", "*.txt"},
         1, "*.txt", "", nullptr},
        // Files that cannot be read or written, damaged installers, bare stubs.
        {"INI file missing", {"build", "--from", "missing.ini"}, 2, "missing.ini", "", nullptr},
        {"input missing", Build({"--media", "missing.wav", "-o", "x.exe"}), 2, "missing.wav", "", nullptr},
        {"list of a bare stub", {"list", "stub.exe"}, 2, "stub.exe: holds no package", "", nullptr},
        {"verify of a bare stub", {"verify", "stub.exe"}, 2, "stub.exe: holds no package", "", nullptr},
        {"extract of a bare stub", {"extract", "stub.exe", "-o", "out"}, 2, "stub.exe: holds no package", "",
         nullptr},
        {"installed name Windows cannot open", {"extract", "odd.exe", "-o", "out"}, 2, "JUK_0001.WA?", "",
         [](const std::string& d) {
             PackageView view;
             std::vector<uint8_t> bytes;
             std::string error;
             ReadWholeFile(d + "/good.exe", &bytes, &error);
             MemorySource memory;
             ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view);
             // The media record's suffix ".WAV" made ".WA?", which the build refuses to write.
             bytes[view.location.manifestOffset + 264 + 3 * RECORD_SIZE + 12 + 3] = '?';
             Write(d + "/odd.exe", std::string(bytes.begin(), bytes.end()));
         }},
        {"planted link in the output folder", {"extract", "good.exe", "-o", "out"}, 2, "out/Aurora.dat", "",
         [](const std::string& d) {
             mkdir((d + "/out").c_str(), 0777);
             symlink("../outside/keep.txt", (d + "/out/Aurora.dat").c_str());
         }},
        {"planted link replaced with --force", {"extract", "good.exe", "-o", "out", "--force", "-q"}, 0, "", "out",
         [](const std::string& d) {
             mkdir((d + "/out").c_str(), 0777);
             symlink("../outside/keep.txt", (d + "/out/Aurora.dat").c_str());
         }},
        {"link as a folder component", {"extract", "good.exe", "-o", "out/via/deeper", "--force"}, 2, "out/via",
         "", [](const std::string& d) {
             mkdir((d + "/out").c_str(), 0777);
             symlink("../outside", (d + "/out/via").c_str());
         }},
        {"output folder that is a link", {"extract", "good.exe", "-o", "out"}, 2, "out", "",
         [](const std::string& d) { symlink("outside", (d + "/out").c_str()); }},
        {"missing folders are created", {"extract", "good.exe", "-o", "deep/a/b", "-q"}, 0, "", "deep", nullptr},
        // The author's signing tool: refused before anything runs when it
        // names no file; any failure of it leaves no installer behind.
        {"signing command naming no file", Build({"-o", "s.exe", "--sign-command", "true"}), 1, "--sign-command", "",
         nullptr},
        {"signing command that fails", Build({"-o", "s.exe", "--sign-command", failingSigner}), 2,
         "saver.scr: the signing command failed", "", nullptr},
        {"signer that writes no copy", Build({"-o", "s.exe", "--sign-command", idleSigner}), 2,
         "saver.scr: the signing command wrote no signed copy", "", nullptr},
        {"signer that copies without signing", Build({"-o", "s.exe", "--sign-command", copyingSigner}), 2,
         "saver.scr: the signing command left a file that is not a signed Windows program", "", nullptr},
        {"signature table past the end of the file", {"list", "badsig.exe"}, 2,
         "badsig.exe: damaged installer: its signature", "", [](const std::string& d) {
             std::string image = Read(d + "/good.exe");
             uint32_t pe = static_cast<uint8_t>(image[60]) | (static_cast<uint8_t>(image[61]) << 8);
             uint32_t table[2] = {static_cast<uint32_t>(image.size() - 4), 64};  // little-endian host
             image.replace(pe + 24 + 96 + 8 * 4, sizeof table, reinterpret_cast<const char*>(table), sizeof table);
             Write(d + "/badsig.exe", image);
         }},
    };
    for (const Case& c : cases) {
        std::string dir = MakeSandbox();
        if (c.prepare)
            c.prepare(dir);
        auto before = Snapshot(dir);
        Outcome run = RunVmpack(dir, c.args, program);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        if (c.names[0] == '\0') {
            EXPECT_EQ(run.err, "") << c.what;
        } else {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
            EXPECT_EQ(run.err.rfind("vmpack: ", 0), 0u) << c.what << ": " << run.err;
            EXPECT_NE(run.err.find(c.names), std::string::npos) << c.what << ": " << run.err;
        }
        std::string allowed = c.mayWrite;
        for (const std::string& path : Changed(before, Snapshot(dir)))
            EXPECT_TRUE(!allowed.empty() && (path == allowed || path.rfind(allowed + "/", 0) == 0))
                << c.what << " wrote " << path;
        EXPECT_EQ(Read(dir + "/outside/keep.txt"), "keep me") << c.what;
    }
}

TEST_P(EachVmpack, EveryRefusedCommandSaysWhyAndWritesNothingOutsideItsFolder)
{
    CheckRefusedCommands(program);
}

// A pipe named like a picture is refused at once: opening it to read would
// wait for a writer that never comes.
TEST(BadInput, APipeAsAPictureIsRefusedWithoutWaiting)
{
    std::string dir = MakeSandbox();
    mkdir((dir + "/../pics").c_str(), 0755);
    ASSERT_EQ(mkfifo((dir + "/../pics/p.png").c_str(), 0644), 0);
    Write(dir + "/Slideshow.scr", "MZ");
    Outcome run = RunVmpack(dir, {"build", "--stub", "stub.exe", "-o", "x.exe", "--name", "S", "--pictures",
                                   "../pics/p.png"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("p.png: is not a regular file"), std::string::npos) << run.err;
}

// Without --force, a file that appears under the name while the record is
// written is left alone: the rename itself refuses to replace it, so no
// moment lies between a look and the rename. With it, it is replaced.
TEST(BadInput, ExtractNeverReplacesAFileThatAppearsMeanwhile)
{
    std::string dir = MakeSandbox();
    for (bool replace : {false, true}) {
        OutputFolder folder;
        bool missing = false;
        Failure failure;
        std::string out = dir + (replace ? "/forced" : "/out");
        ASSERT_TRUE(OpenOutputFolder(out, true, &folder, &missing, &failure)) << failure.message;
        bool ok = WriteFileInFolder(folder, "race.txt", [&](FILE* file, Failure*) {
            Write(out + "/race.txt", "theirs");  // another program, after the look
            return std::fputs("mine", file) >= 0;
        }, replace, &failure);
        CloseOutputFolder(&folder);
        EXPECT_EQ(ok, replace) << failure.message;
        EXPECT_EQ(Read(out + "/race.txt"), replace ? "mine" : "theirs");
        if (!replace) {
            EXPECT_NE(failure.message.find("race.txt: already exists"), std::string::npos) << failure.message;
        }
        std::map<std::string, std::string> left = Snapshot(out);
        EXPECT_EQ(left.size(), 1u) << "the temporary file was left";
    }
}

// Names of the longest length a build accepts extract under those names:
// the temporary file beside each has a short name of its own.
void CheckLongestNamesExtract(const VmpackProgram& program)
{
    std::string dir = MakeSandbox();
    std::string name(MaxScreenSaverNameLength(), 'N');
    Outcome built = RunVmpack(dir, Build({"--name", name, "-o", "long.exe", "--level", "fast"}), program);
    ASSERT_EQ(built.status, 0) << built.err;
    Outcome extracted = RunVmpack(dir, {"extract", "-q", "long.exe", "-o", "out"}, program);
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(Read(dir + "/out/" + name + ".dat"), std::string(300, 'd'));
    EXPECT_EQ(Read(dir + "/out/" + name + ".scr").size(), Read(dir + "/saver.scr").size());
}

TEST_P(EachVmpack, LongestNamesExtract)
{
    CheckLongestNamesExtract(program);
}

void CheckForceAndNewFolders(const VmpackProgram& program)
{
    std::string dir = MakeSandbox();
    mkdir((dir + "/out").c_str(), 0777);
    symlink("../outside/keep.txt", (dir + "/out/Aurora.dat").c_str());
    ASSERT_EQ(RunVmpack(dir, {"extract", "good.exe", "-o", "out", "-f", "-i", "*.dat"}, program).status, 0);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/out/Aurora.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Read(dir + "/out/Aurora.dat"), std::string(300, 'd'));
    Outcome deep = RunVmpack(dir, {"extract", "good.exe", "-o", "deep/a/b", "-i", "*.wav"}, program);
    EXPECT_EQ(deep.status, 0);
    EXPECT_EQ(deep.out, "deep/a/b/JUK_0001.WAV\n");
    EXPECT_EQ(Read(dir + "/deep/a/b/JUK_0001.WAV"), std::string(500, 'w'));
    Outcome built = RunVmpack(dir, Build({"-o", "new/sub/Setup.exe", "--level", "fast"}), program);
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(access((dir + "/new/sub/Setup.exe").c_str(), F_OK), 0);
}

TEST_P(EachVmpack, ForceReplacesALinkItselfAndExtractCreatesFolders)
{
    CheckForceAndNewFolders(program);
}

// list finds a photo's turn however large the segments before its Exif
// block, whether its record is stored raw or compressed.
void CheckListFindsTheTurnPastLargeSegments(const VmpackProgram& program)
{
    std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    mkdir((dir + "/photos").c_str(), 0755);
    Bytes profiled = JpegWithSegments(8, 4, {LargestProfileSegment(), ExifOrientationSegment(6)});
    Bytes several = JpegWithSegments(8, 4, {JpegSegment(0xE0, Bytes(40000, 1)), JpegSegment(0xED, Bytes(40000, 2)),
                                            ExifOrientationSegment(8)});
    Write(dir + "/photos/a.jpg", std::string(profiled.begin(), profiled.end()));
    Write(dir + "/photos/b.jpg", std::string(several.begin(), several.end()));
    for (const char* store : {"--store", "--no-store"}) {
        Outcome built = RunVmpack(dir, {"build", "--stub", "stub.exe", "-o", "s.exe", "--name", "S", "--pictures",
                                        "photos", store, "-q"}, program);
        ASSERT_EQ(built.status, 0) << built.err;
        Outcome listing = RunVmpack(dir, {"list", "s.exe"}, program);
        EXPECT_NE(listing.out.find(".JPG  (data folder)  orientation 6 (turned 90 right)"), std::string::npos)
            << store << "\n" << listing.out;
        EXPECT_NE(listing.out.find(".JPG  (data folder)  orientation 8 (turned 90 left)"), std::string::npos)
            << store << "\n" << listing.out;
        Outcome json = RunVmpack(dir, {"list", "--json", "s.exe"}, program);
        EXPECT_NE(json.out.find("\"orientation\": 6"), std::string::npos) << store << "\n" << json.out;
    }
}

TEST_P(EachVmpack, ListFindsTheTurnPastLargeSegments)
{
    CheckListFindsTheTurnPastLargeSegments(program);
}

void CheckQuietVersionAndTheIniFile(const VmpackProgram& program)
{
    std::string dir = MakeSandbox();
    // -q leaves nothing on stdout for any command; --version answers at every level.
    for (const std::vector<std::string>& args :
         {Build({"-o", "q.exe", "-q", "--level", "fast"}), {"list", "-q", "good.exe"}, {"verify", "good.exe", "-q"},
          {"extract", "good.exe", "-q", "-o", "qout"}}) {
        Outcome run = RunVmpack(dir, args, program);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.out, "") << args[0];
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"build", "--version"},
                                                  {"list", "--version"}, {"verify", "--version"},
                                                  {"extract", "--version"}}) {
        Outcome run = RunVmpack(dir, args, program);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_EQ(run.out.rfind("vmpack ", 0), 0u) << args[0] << ": " << run.out;
        EXPECT_NE(run.out.find("(" + program.label + " "), std::string::npos) << run.out;
    }
    // Booleans in any spelling, a media path with a comma, keys in any order,
    // and a flag that wins over the file.
    Write(dir + "/intro, part 1.mpg", std::string(600, 'm'));
    struct Case { const char* store; const char* flag; bool raw; } cases[] = {
        {"on", nullptr, true}, {"YES", nullptr, true}, {"1", nullptr, true}, {"true", nullptr, true},
        {"off", nullptr, false}, {"No", nullptr, false}, {"0", nullptr, false}, {"false", nullptr, false},
        {"on", "--no-store", false}, {"off", "--store", true},
    };
    for (const Case& c : cases) {
        Write(dir + "/s.ini", std::string("[package]\nstub = stub.exe\noutput = s.exe\nname = Aurora\n"
                                          "saver = saver.scr\ndata = data.bin\nuninstaller = uninst.exe\nstore = ") +
                                  c.store + "\nlevel = fast\n[media]\nkind = file\nfile = intro, part 1.mpg\n"
                                            "[media]\nfile = chime.wav\n");
        std::vector<std::string> args = {"build", "--from", "s.ini", "-q"};
        if (c.flag != nullptr)
            args.push_back(c.flag);
        Outcome run = RunVmpack(dir, args, program);
        ASSERT_EQ(run.status, 0) << c.store << ": " << run.err;
        Outcome listing = RunVmpack(dir, {"list", "s.exe"}, program);
        EXPECT_NE(listing.out.find("FILE0001.MPG"), std::string::npos) << listing.out;
        EXPECT_NE(listing.out.find("JUK_0002.WAV"), std::string::npos) << listing.out;
        // The saver text compresses, so only "store" leaves it raw.
        bool raw = listing.out.find("compressed  Aurora.scr") == std::string::npos;
        EXPECT_EQ(raw, c.raw) << c.store << " " << (c.flag ? c.flag : "");
    }
}

TEST_P(EachVmpack, QuietVersionAndTheIniFile)
{
    CheckQuietVersionAndTheIniFile(program);
}

// What an author gets wrong on a first try is put right or named: an
// output with no name is "<name> Setup.exe", one with no extension gets
// .exe, an option typed nearly right is suggested, and a sub-folder also
// given on its own is not reported as left out.
TEST_P(EachVmpack, TheCommandLineHelpsAFirstTry)
{
    std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    for (const char* folder : {"/nest", "/nest/B"})
        mkdir((dir + folder).c_str(), 0755);
    const Bytes png = Png(4, 4);
    Write(dir + "/nest/a.png", std::string(png.begin(), png.end()));
    Write(dir + "/nest/B/b.png", std::string(png.begin(), png.end()));
    const std::vector<std::string> slideshow = {"build", "-q", "--stub", "stub.exe", "--pictures", "nest", "nest/B"};
    struct Case {
        const char* what;
        std::vector<std::string> more;
        int status;
        const char* written;  // the installer made ("" for none)
        const char* said;     // in stderr ("" for nothing to look for)
    } cases[] = {
        {"no output named", {"--name", "Family Photos 2024"}, 0, "Family Photos 2024 Setup.exe", ""},
        {"an output with no extension", {"--name", "S", "-o", "t"}, 0, "t.exe", ""},
        {"an output with its own extension", {"--name", "S", "-o", "t.bin"}, 0, "t.bin", ""},
        {"an option typed nearly right", {"--name", "S", "-o", "u.exe", "--captions", "date"}, 1, "",
         "(did you mean --caption?)"},
        {"an option far from any", {"--name", "S", "-o", "u.exe", "--colour", "blue"}, 1, "", "--colour"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = slideshow;
        args.insert(args.end(), c.more.begin(), c.more.end());
        Outcome run = RunVmpack(dir, args, program);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        if (*c.written != '\0') {
            EXPECT_EQ(access((dir + "/" + c.written).c_str(), F_OK), 0) << c.what;
        }
        if (*c.said != '\0') {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << c.what << "\n" << run.err;
        }
        if (*c.said != '(') {
            EXPECT_EQ(run.err.find("did you mean"), std::string::npos) << c.what << "\n" << run.err;
        }
        EXPECT_EQ(run.err.find("not opened"), std::string::npos) << c.what << "\n" << run.err;
    }
    EXPECT_NE(access((dir + "/u.exe").c_str(), F_OK), 0) << "a refused build writes nothing";
}

#ifdef VM_PHOTO_FIXTURES
// Photos whose files come to more than an installer holds build with
// --fit, which makes them small: their sizes on disk are not summed first.
// Each is a real JPEG whose frame header is followed by 240 MB of comment
// segments, written sparse so the test costs little disk.
TEST(CommandLine, PhotosOverTwoGibibytesBuildWithFit)
{
    std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    mkdir((dir + "/../roll").c_str(), 0755);
    const Bytes jpeg = QuartersJpeg(1600, 1200);
    size_t frameEnd = 2;  // past the segment that holds the frame header (SOF0)
    while (frameEnd + 4 <= jpeg.size() && !(jpeg[frameEnd] == 0xFF && jpeg[frameEnd + 1] == 0xC0))
        frameEnd += 2 + (jpeg[frameEnd + 2] << 8 | jpeg[frameEnd + 3]);
    ASSERT_LT(frameEnd + 4, jpeg.size());
    frameEnd += 2 + (jpeg[frameEnd + 2] << 8 | jpeg[frameEnd + 3]);
    const int kSegments = 3700;  // 65,537 bytes each: about 242 MB a photo
    for (int photo = 0; photo < 9; ++photo) {
        std::string path = dir + "/../roll/IMG_" + std::to_string(photo) + ".jpg";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, jpeg.data(), frameEnd), static_cast<ssize_t>(frameEnd));
        const uint8_t comment[4] = {0xFF, 0xFE, 0xFF, 0xFF};
        for (int i = 0; i < kSegments; ++i) {
            ASSERT_EQ(write(fd, comment, 4), 4);
            ASSERT_GE(lseek(fd, 0xFFFF - 2, SEEK_CUR), 0);  // zeros, left as a hole
        }
        ASSERT_EQ(write(fd, jpeg.data() + frameEnd, jpeg.size() - frameEnd),
                  static_cast<ssize_t>(jpeg.size() - frameEnd));
        close(fd);
    }
    const std::vector<std::string> build = {"build", "-q", "--stub", "stub.exe", "-o", "s.exe", "--name", "S",
                                            "--pictures", "../roll"};
    Outcome refused = RunVmpack(dir, build);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("--fit 3840x2160 (INI: fit) shrinks large photos"), std::string::npos) << refused.err;
    std::vector<std::string> fitted = build;
    fitted.insert(fitted.end(), {"--fit", "640x480"});
    Outcome built = RunVmpack(dir, fitted);
    EXPECT_EQ(built.status, 0) << built.err;
    struct stat st = {};
    ASSERT_EQ(stat((dir + "/s.exe").c_str(), &st), 0);
    EXPECT_LT(st.st_size, 4 << 20);
    for (int photo = 0; photo < 9; ++photo)
        unlink((dir + "/../roll/IMG_" + std::to_string(photo) + ".jpg").c_str());
}
#endif

// A camera roll and a music folder holding five kinds of file the
// slideshow cannot use: one run names every one, grouped by what to do
// about it (twelve HEIC photos in a few lines), and writes nothing;
// --skip-unusable, or the INI key, builds the rest and says what it left
// out. A vmpack with the photo libraries converts HEIC and WebP photos, so
// there the twelve that hold no photo are damaged files and two real ones
// are packed; one without them refuses every HEIC and WebP file by kind,
// and converts none.
TEST_P(EachVmpack, EveryUnusableFileIsReportedInOneRun)
{
    const bool converts = program.convertsPhotos;
    std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    for (const char* folder : {"/roll", "/roll/2019", "/music"})
        mkdir((dir + folder).c_str(), 0755);
    auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    Write(dir + "/roll/a.png", text(Png(4, 4)));
    Write(dir + "/roll/2019/b.png", text(Png(4, 4)));
    Write(dir + "/roll/.DS_Store", "Bud1");
    Write(dir + "/roll/IMG_0001.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
    for (int i = 10; i < 22; ++i)
        Write(dir + "/roll/IMG_00" + std::to_string(i) + ".HEIC", std::string("\0\0\0\x18" "ftypheic", 12));
    Write(dir + "/roll/sticker.webp", "RIFF\x10\0\0\0WEBPVP8 ");
    // Two real photos, where this build can make them.
    bool real = false;
#ifdef VM_PHOTO_FIXTURES
    Write(dir + "/roll/IMG_0009.HEIC", text(QuartersHeic(16, 8, 6)));
    Write(dir + "/roll/photo.webp", text(QuartersWebpWithAlpha(16, 8)));
    real = true;
#endif
    Write(dir + "/roll/clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12));
    const Bytes wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1,
                       0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    Write(dir + "/music/chime.wav", text(wav));
    Write(dir + "/music/empty.wav", "");
    Write(dir + "/music/song.wav", text({'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}));
    const std::vector<std::string> build = {"build", "--stub", "stub.exe", "-o", "s.exe", "--name", "S",
                                            "--pictures", "roll", "--sounds", "music"};
    const std::string notPhoto = ": cannot be converted from HEIC: not a HEIC, WebP, AVIF or JPEG photo\n";
    const std::vector<std::string> byKind = {
        "  12 HEIC photos: Windows shows HEIC only with an extra codec; save them as JPEG\n"
        "      roll/IMG_0010.HEIC\n",
        "      roll/IMG_0019.HEIC\n      and 2 more\n",
        "  1 WebP picture: Windows shows WebP only with an extra codec; save it as JPEG or PNG\n"
        "      roll/sticker.webp\n",
    };
    // The real photos are refused by kind too, never converted.
    const std::vector<std::string> byKindWithReal = {
        "  13 HEIC photos: Windows shows HEIC only with an extra codec; save them as JPEG\n"
        "      roll/IMG_0009.HEIC\n      roll/IMG_0010.HEIC\n",
        "      roll/IMG_0018.HEIC\n      and 3 more\n",
        "  2 WebP pictures: Windows shows WebP only with an extra codec; save them as JPEG or PNG\n"
        "      roll/photo.webp\n      roll/sticker.webp\n",
    };
    const std::vector<std::string> damaged = {
        "  13 damaged files (cut short, or not what their names say): save them again\n"
        "      roll/IMG_0010.HEIC" + notPhoto,
        "      roll/IMG_0019.HEIC" + notPhoto + "      and 3 more\n",
    };
    std::vector<std::string> listed = converts ? damaged : real ? byKindWithReal : byKind;
    const std::string count = real && !converts ? "19" : "17";
    listed.insert(listed.begin(), "vmpack: build: " + count + " files cannot be used:\n");
    listed.insert(listed.end(), {
        "  1 video: the slideshow shows pictures and plays sounds, not videos; leave it out\n      roll/clip.mp4\n",
        "  1 file of photo settings (.xmp, .aae) that holds no picture: leave it out\n      roll/IMG_0001.xmp\n",
        "  1 empty file (0 bytes): copy it again from where it came, or leave it out\n      music/empty.wav\n",
        "  1 sound whose name is not its kind's, so Windows would not play it: rename it as shown\n"
        "      music/song.wav: it is named as a WAV sound but holds an MP3 sound, which Windows plays only under its "
        "own extension: rename it to .mp3\n",
        "vmpack: build: also left out:\n",
        "  1 sub-folder was not opened: add it on its own to include its files\n      roll/2019\n",
        "  1 hidden or system file was skipped (Thumbs.db, desktop.ini, names that start with \".\")\n"
        "      roll/.DS_Store\n",
    });
    Outcome refused = RunVmpack(dir, build, program);
    EXPECT_EQ(refused.status, 1) << refused.err;
    for (const std::string& line : listed)
        EXPECT_NE(refused.err.find(line), std::string::npos) << line << "\n" << refused.err;
    EXPECT_NE(refused.err.find("vmpack: build: nothing was written: leave out the " + count +
                               " files above, or give --skip-unusable (INI: skip_unusable = yes) to build "
                               "without them\n"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.err.find("IMG_0020"), std::string::npos) << "at most ten names a group\n" << refused.err;
    EXPECT_NE(access((dir + "/s.exe").c_str(), F_OK), 0);

    Write(dir + "/b.ini", "[package]\nstub = stub.exe\noutput = s.exe\nname = S\n[slideshow]\npictures = roll\n"
                          "sounds = music\nskip_unusable = yes\n");
    for (const std::vector<std::string>& args :
         {[&] { std::vector<std::string> a = build; a.push_back("--skip-unusable"); return a; }(),
          std::vector<std::string>{"build", "--from", "b.ini"}}) {
        unlink((dir + "/s.exe").c_str());
        Outcome skipped = RunVmpack(dir, args, program);
        ASSERT_EQ(skipped.status, 0) << skipped.err;
        EXPECT_NE(skipped.err.find("vmpack: build: " + count + " files cannot be used, left out:\n"),
                  std::string::npos)
            << skipped.err;
        for (const std::string& line : listed) {
            if (line.rfind("vmpack: build: " + count, 0) != 0) {
                EXPECT_NE(skipped.err.find(line), std::string::npos) << line << "\n" << skipped.err;
            }
        }
        Outcome listing = RunVmpack(dir, {"list", "s.exe"}, program);
        // The usable ones only: a.png and chime.wav, and the two real
        // photos as JPEGs between them where they are converted.
        const std::vector<std::string> packed =
            converts && real ? std::vector<std::string>{"FILE0001.PNG", "FILE0002.JPG", "FILE0003.JPG", "JUK_0004.WAV"}
                     : std::vector<std::string>{"FILE0001.PNG", "JUK_0002.WAV"};
        for (const std::string& name : packed)
            EXPECT_NE(listing.out.find(name), std::string::npos) << name << "\n" << listing.out;
        const std::string next = std::to_string(packed.size() + 1);
        EXPECT_EQ(listing.out.find("FILE000" + next), std::string::npos) << "only the usable\n" << listing.out;
        EXPECT_EQ(listing.out.find("JUK_000" + next), std::string::npos) << "only the usable\n" << listing.out;
    }
}

#ifdef VM_PHOTO_FIXTURES
// Photos made to harm the decoders, and photos damaged past their heads:
// each is an unusable file, named on one line in plain words, refused
// before anything is decoded (so in little memory and time) with nothing
// written; with --skip-unusable it is left out and the rest is built.
TEST_P(EachVmpack, HostileAndDamagedPhotosAreUnusableFiles)
{
    if (!program.convertsPhotos)
        GTEST_SKIP() << "this vmpack converts no photos";
    const std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    const Bytes webp = QuartersWebpWithAlpha(64, 32);
    struct Case {
        const char* name;
        Bytes bytes;
        uint64_t paddedTo;  // not 0: zeros after the photo up to this size
        const char* fit;
        const char* says;   // after "roll/<name>: "
        double seconds;     // the Linux build refuses it within this
        // Only the decoder finds the damage: a build that does not leave
        // unusable files out stops when it converts the photo.
        bool decoderFinds;
    } cases[] = {
        {"grid.heic", HeicGridClaiming(64, 32767, 32767), 0, nullptr,
         "cannot be converted from HEIC: it is 32767 x 32767 pixels, larger than the slideshow shows: at most "
         "32768 pixels a side and 67108864 pixels (64 megapixels) in all",
         5, false},
        {"coded.heic", HeicCodedLargerThanClaimed(4000, 12000), 0, nullptr,
         "cannot be converted from HEIC: it is 12000 x 12000 pixels, larger than the slideshow shows", 5, false},
        {"nal.heic", HeicWithBrokenNalUnit(), 0, nullptr, "cannot be converted from HEIC: its picture data is damaged",
         5, false},
        {"cut.webp", Bytes(webp.begin(), webp.begin() + long(webp.size() / 2)), 0, nullptr,
         "cannot be converted from WebP: it ends before its picture data does (cut short?)", 5, false},
        {"scans.jpg", JpegOfEmptyScans(20000), 0, "1920x1080",
         "cannot be decoded as a JPEG picture: it comes in more than 500 scans, far more than any camera or editor "
         "writes",
         10, false},
        {"huge.jpg", QuartersJpeg(640, 480), 300u << 20, "320x240",
         "is 314572800 bytes; --fit shrinks photos of at most 268435456 bytes: save it smaller, or build without "
         "--fit",
         10, false},
        {"obu.avif", AvifWithBrokenObu(), 0, nullptr, "cannot be converted from AVIF: its picture data is damaged", 10,
         true},
    };
    // Every line is vmpack's own: the decoders' messages are said again
    // as "vmpack: " lines.
    auto ownLines = [](const std::string& err) {
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("vmpack: ", 0) != 0 && line.rfind("  ", 0) != 0)
                return line;
        return std::string();
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string roll = "roll" + std::to_string(n++);
        mkdir((dir + "/" + roll).c_str(), 0755);
        Write(dir + "/" + roll + "/a.png", text(Png(4, 4)));
        const std::string path = dir + "/" + roll + "/" + c.name;
        Write(path, text(c.bytes));
        if (c.paddedTo != 0) {
            ASSERT_EQ(truncate(path.c_str(), off_t(c.paddedTo)), 0);
        }
        std::vector<std::string> args = {"build", "--stub", "stub.exe", "-o", "s.exe", "--name", "S",
                                         "--pictures", roll};
        if (c.fit)
            args.insert(args.end(), {"--fit", c.fit});
        Outcome refused = RunVmpack(dir, args, program);
        EXPECT_EQ(refused.status, 1) << c.name << "\n" << refused.err;
        const std::string line = "      " + roll + "/" + c.name + ": " + c.says;
        // Refused by that file alone: its own line, as any error.
        const std::string named = "vmpack: " + roll + "/" + c.name + ": ";
        EXPECT_NE(refused.err.find(c.decoderFinds ? named + "cannot be converted to JPEG: its picture data is damaged\n"
                                                  : named + c.says),
                  std::string::npos)
            << c.name << "\n" << refused.err;
        EXPECT_EQ(ownLines(refused.err), "") << c.name << "\n" << refused.err;
        // One line of the author's words, no decoder's.
        const size_t at = refused.err.find(roll + "/" + c.name + ": ");
        const std::string said = at == std::string::npos ? "" : refused.err.substr(at, refused.err.find('\n', at) - at);
        for (const char* jargon : {"NAL", "BMFF", "libheif", "Invalid"})
            EXPECT_EQ(said.find(jargon), std::string::npos) << said;
        EXPECT_NE(access((dir + "/s.exe").c_str(), F_OK), 0) << c.name;
        if (!program.windows) {
            EXPECT_LT(refused.peakKiB, 600L * 1024) << c.name;
            EXPECT_LT(refused.seconds, c.seconds) << c.name;
        }
        args.push_back("--skip-unusable");
        Outcome skipped = RunVmpack(dir, args, program);
        EXPECT_EQ(skipped.status, 0) << c.name << "\n" << skipped.err;
        EXPECT_NE(skipped.err.find(line), std::string::npos) << c.name << "\n" << skipped.err;
        EXPECT_EQ(ownLines(skipped.err), "") << c.name << "\n" << skipped.err;
        Outcome listing = RunVmpack(dir, {"list", "s.exe"}, program);
        EXPECT_NE(listing.out.find("FILE0001.PNG"), std::string::npos) << listing.out;
        EXPECT_EQ(listing.out.find("FILE0002"), std::string::npos) << "only a.png\n" << listing.out;
        unlink((dir + "/s.exe").c_str());
        unlink(path.c_str());
    }
}

// A JPEG too large to be checked whole before the build is checked to its
// end while it is packed: cut short, it is refused and nothing is written;
// whole, it is packed.
TEST_P(EachVmpack, ALargeJpegCutShortIsRefused)
{
    const std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    const Bytes whole = NoiseJpeg(2400, 1800);
    ASSERT_GT(whole.size(), 12000000u);
    mkdir((dir + "/roll").c_str(), 0755);
    const std::vector<std::string> args = {"build", "--stub", "stub.exe", "-o", "s.exe", "--name", "S",
                                           "--pictures", "roll"};
    Write(dir + "/roll/photo.jpg", std::string(whole.begin(), whole.begin() + 12000000));
    Outcome refused = RunVmpack(dir, args, program);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_NE(refused.err.find("roll/photo.jpg: cannot be decoded as a JPEG picture: it has no end-of-image marker "
                               "(cut short?)"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(access((dir + "/s.exe").c_str(), F_OK), 0);
    Write(dir + "/roll/photo.jpg", std::string(whole.begin(), whole.end()));
    Outcome built = RunVmpack(dir, args, program);
    EXPECT_EQ(built.status, 0) << built.err;
}
#endif

// The toolkit's manual quotes the help word for word, and --help prints it.
TEST(CommandLine, ManualQuotesTheHelp)
{
    std::string manual = Read(VMPACK_MANUAL);
    std::string dir = MakeSandbox();
    Outcome help = RunVmpack(dir, {"build", "--help"});
    const std::string ini = IniHelp();
    for (const char* text : {kMediaHelp, kSlideshowHelp, ini.c_str(), kTextHelp, kSigningHelp, kExitStatusHelp}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
        EXPECT_NE(manual.find(text), std::string::npos) << "docs/toolkit.md does not quote:\n" << text;
    }
}

// A real signing tool over the real programs: the saver and the uninstaller
// are packed signed, the installer carries its own signature after the
// packaged files, list shows it, and the inputs are left as they were.
TEST(Signing, TheAuthorsToolSignsTheProgramsAndTheInstaller)
{
    std::string build = VMINST_EXE;
    if (build.empty() || access(VMINST_EXE, R_OK) != 0 || std::system("command -v osslsigncode >/dev/null") != 0 ||
        std::system("command -v openssl >/dev/null") != 0)
        GTEST_SKIP() << "needs the Windows build, osslsigncode and openssl";
    build = build.substr(0, build.rfind('/') + 1);
    std::string dir = MakeSandbox();
    // A certificate made for this test only: no key is kept anywhere.
    ASSERT_EQ(std::system(("cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                           "cert.pem -days 2 -subj /CN=Test >/dev/null 2>&1").c_str()), 0);
    std::string saver = Read(build + "Aurora.scr"), uninstaller = Read(build + "UNINSTAL.exe");
    Outcome run = RunVmpack(dir, {"build", "-q", "--stub", VMINST_EXE, "-o", "signed.exe", "--name", "Aurora",
                                  "--saver", build + "Aurora.scr", "--data", "data.bin", "--uninstaller",
                                  build + "UNINSTAL.exe", "--sign-command",
                                  "osslsigncode sign -certs cert.pem -key key.pem -in {in} -out {out}"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read(build + "Aurora.scr"), saver);
    EXPECT_EQ(Read(build + "UNINSTAL.exe"), uninstaller);

    Outcome listing = RunVmpack(dir, {"list", "signed.exe"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("signature:      certificate table of"), std::string::npos) << listing.out;
    Outcome json = RunVmpack(dir, {"list", "--json", "signed.exe"});
    EXPECT_NE(json.out.find("\"signature\": {\"offset\": "), std::string::npos) << json.out;
    EXPECT_NE(RunVmpack(dir, {"list", "good.exe"}).out.find("signature:      none"), std::string::npos);
    EXPECT_EQ(RunVmpack(dir, {"verify", "-q", "signed.exe"}).status, 0);

    ASSERT_EQ(RunVmpack(dir, {"extract", "-q", "signed.exe", "-o", "out"}).status, 0);
    for (const char* name : {"Aurora.scr", "UNINSTAL.EXE"}) {
        std::string packed = Read(dir + "/out/" + name);
        EXPECT_EQ(std::system(("osslsigncode verify -CAfile '" + dir + "/cert.pem' -in '" + dir + "/out/" + name +
                               "' >/dev/null 2>&1").c_str()), 0) << name << " is packed signed";
        EXPECT_GT(packed.size(), std::string(name) == "Aurora.scr" ? saver.size() : uninstaller.size());
    }
    EXPECT_EQ(std::system(("osslsigncode verify -CAfile '" + dir + "/cert.pem' -in '" + dir +
                           "/signed.exe' >/dev/null 2>&1").c_str()), 0);
}

// The slideshow's settings chosen among words, as flags and as INI keys,
// reach the data file (shown by list); --random yes is --order shuffle,
// and --order, given too, wins. A word that is not one of the setting's
// is refused, naming the flag or the INI line.
TEST(CommandLine, SlideshowSettingsFromFlagsAndIniKeys)
{
    std::string dir = MakeSandbox();
    Write(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    Write(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    Bytes png = Png(4, 4);
    Write(dir + "/a.png", std::string(png.begin(), png.end()));
    const std::vector<std::string> build = {"build", "--stub", "stub.exe", "-o", "s.exe", "--name", "S", "--level",
                                            "fast", "--pictures", "a.png"};
    struct Case {
        const char* what;
        std::vector<std::string> flags;
        const char* ini;  // the [slideshow] keys of a --from file, or nullptr
        const char* shown;
    } cases[] = {
        {"the defaults", {}, nullptr, "portrait fill, screens each, order sequence, caption none, motion none"},
        {"--random yes", {"--random", "yes"}, nullptr, "order shuffle"},
        {"--random yes, --order sequence", {"--random", "yes", "--order", "sequence"}, nullptr, "order sequence"},
        {"every flag", {"--portrait", "black", "--screens", "same", "--order", "shuffle", "--caption", "both",
                        "--motion", "gentle"}, nullptr,
         "portrait black, screens same, order shuffle, caption both, motion gentle"},
        {"every INI key", {}, "portrait = black\nscreens = same\norder = shuffle\ncaption = date\nmotion = gentle\n",
         "portrait black, screens same, order shuffle, caption date, motion gentle"},
        {"a flag over its INI key", {"--caption", "name"}, "caption = date\n", "caption name"},
    };
    for (const Case& c : cases) {
        unlink((dir + "/s.exe").c_str());
        std::vector<std::string> args = build;
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        if (c.ini != nullptr) {
            Write(dir + "/b.ini", std::string("[slideshow]\n") + c.ini);
            args.insert(args.end(), {"--from", "b.ini"});
        }
        Outcome built = RunVmpack(dir, args);
        ASSERT_EQ(built.status, 0) << c.what << ": " << built.err;
        Outcome listing = RunVmpack(dir, {"list", "s.exe"});
        EXPECT_NE(listing.out.find(c.shown), std::string::npos) << c.what << "\n" << listing.out;
    }
    struct Refused {
        std::vector<std::string> flags;
        const char* ini;
        const char* said;
    } refused[] = {
        {{"--portrait", "wide"}, nullptr, "vmpack: build: --portrait \"wide\" must be fill or black"},
        {{"--order", "random"}, nullptr, "--order \"random\" must be sequence or shuffle"},
        {{}, "fade = no\ncaption = title\n", "b.ini:3: caption must be none, date, name or both, not \"title\""},
        // The studio's tests expect these words for the same lines of a project's build file.
        {{}, "fit = big\n", "b.ini:2: fit must be WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160), not \"big\""},
        {{}, "skip_unusable = often\n", "b.ini:2: skip_unusable must be true/false, yes/no, on/off or 1/0, not \"often\""},
        {{"--fit", "big"}, nullptr, "vmpack: build: --fit \"big\" must be WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160)"},
        {{"--encoding", "latin-9"}, nullptr, "vmpack: build: --encoding \"latin-9\" must be utf-8 or windows-1252"},
        {{"--media-base", "0x10"}, nullptr, "vmpack: build: --media-base \"0x10\" must be a number from 0 to 65535"},
    };
    for (const Refused& r : refused) {
        std::vector<std::string> args = build;
        args.insert(args.end(), r.flags.begin(), r.flags.end());
        if (r.ini != nullptr) {
            Write(dir + "/b.ini", std::string("[slideshow]\n") + r.ini);
            args.insert(args.end(), {"--from", "b.ini"});
        }
        Outcome run = RunVmpack(dir, args);
        EXPECT_EQ(run.status, 1) << r.said;
        EXPECT_NE(run.err.find(r.said), std::string::npos) << run.err;
    }
}
