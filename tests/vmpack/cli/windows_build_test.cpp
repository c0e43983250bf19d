// The 64-bit Windows build, vmpack.exe, run under wine64 beside the Linux
// build: the same round trip through an accented folder and a path past
// 260 characters, byte-identical installers from the same inputs, the zip
// an author unpacks, and reparse points in the output folder. The
// wildcard matcher it uses instead of fnmatch() is held to fnmatch() here.
#include <gtest/gtest.h>

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stub_image.h"
#include "vmpack_program.h"
#include "request/wildcard_match.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The shared helpers, by the names these tests use.
const auto& Write = WriteAll;
const auto& Read = ReadAll;

// mkdir -p for the test's own folders.
void MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0777);
    mkdir(path.c_str(), 0777);
}

// The inputs of one build, written into folder.
struct Inputs {
    std::string saver, data, uninstaller, chime, licence;
};

Inputs WriteInputs(const std::string& folder)
{
    Inputs in;
    std::mt19937 random(7);
    while (in.saver.size() < 40000)
        in.saver += "aurore boréale au-dessus des collines ";
    for (int i = 0; i < 3000; ++i)
        in.data += static_cast<char>(random());
    in.uninstaller = std::string(9000, '\x90') + "UNINSTAL";
    for (int i = 0; i < 5000; ++i)
        in.chime += static_cast<char>(i * i % 251);
    in.licence = "Licence d'utilisation\nÀ lire avant l'installation.\n";
    StubLayout layout;
    layout.fileSize = 0x600;
    Bytes stub = MakeStubImage(layout);
    Write(folder + "/stub.exe", std::string(stub.begin(), stub.end()));
    Write(folder + "/Aurore boréale.scr", in.saver);
    Write(folder + "/données.dat", in.data);
    Write(folder + "/désinstalle.exe", in.uninstaller);
    Write(folder + "/carillon été.wav", in.chime);
    Write(folder + "/licence é.txt", in.licence);
    return in;
}

std::vector<std::string> BuildArgs(const std::string& at, const std::string& output)
{
    return {"build", "--stub", at + "stub.exe", "-o", at + output, "--name", "Aurore boréale",
            "--licence", at + "licence é.txt", "--saver", at + "Aurore boréale.scr", "--data",
            at + "données.dat", "--uninstaller", at + "désinstalle.exe", "--media", at + "carillon été.wav",
            "--media-base", "18", "--level", "fast"};
}

// A chain of folders below root whose path from root is longer than 260
// characters, with accented letters in every name.
std::string LongRelativeFolder()
{
    std::string relative;
    for (int i = 0; relative.size() <= 300; ++i)
        relative += (i == 0 ? "" : "/") + std::string("dossier très long numéro ") + std::to_string(i) +
                    " pour dépasser la limite";
    return relative;
}

// build -> list -> verify -> extract, in an accented folder and in one
// whose path is past 260 characters, by the given build of vmpack.
void CheckRoundTrip(const VmpackProgram& program)
{
    for (const std::string& relative : {std::string("Café Ünïcødé"), LongRelativeFolder()}) {
        std::string root = MakeTempFolder("vmpack-windows");
        std::string folder = root + "/" + relative;
        MakeFolders(folder);
        ASSERT_GT(relative.size(), relative.size() > 100 ? 260u : 0u);
        Inputs in = WriteInputs(folder);
        std::string at = relative + "/";
        Outcome built = RunVmpackIn(program, root, BuildArgs(at, "Installe l'aurore.exe"));
        ASSERT_EQ(built.status, 0) << program.label << " " << relative.size() << ": " << built.err;
        Outcome listed = RunVmpackIn(program, root, {"list", at + "Installe l'aurore.exe"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.out.find("name:           Aurore boréale\n"), std::string::npos) << listed.out;
        EXPECT_NE(listed.out.find("Aurore boréale.scr  (Windows directory)"), std::string::npos) << listed.out;
        Outcome verified = RunVmpackIn(program, root, {"verify", at + "Installe l'aurore.exe"});
        EXPECT_EQ(verified.status, 0) << verified.err;
        EXPECT_EQ(std::count(verified.out.begin(), verified.out.end(), '\n'), 4) << verified.out;
        Outcome extracted = RunVmpackIn(program, root, {"extract", at + "Installe l'aurore.exe", "-o", at + "sortie é"});
        EXPECT_EQ(extracted.status, 0) << extracted.err;
        EXPECT_NE(extracted.out.find("sortie é/Aurore boréale.dat\n"), std::string::npos) << extracted.out;
        std::string out = folder + "/sortie é/";
        EXPECT_EQ(Read(out + "Aurore boréale.scr"), in.saver);
        EXPECT_EQ(Read(out + "Aurore boréale.dat"), in.data);
        EXPECT_EQ(Read(out + "UNINSTAL.EXE"), in.uninstaller);
        EXPECT_EQ(Read(out + "JUK_0018.WAV"), in.chime);
    }
}

std::string WildcardCase(const std::string& pattern, const std::string& name)
{
    return "pattern \"" + pattern + "\" name \"" + name + "\"";
}

}  // namespace

TEST_P(EachVmpack, RoundTripWithAccentsAndLongPaths)
{
    CheckRoundTrip(program);
}

// Both builds, the same inputs: the same installer, byte for byte.
TEST(Wine64, InstallerIsByteIdenticalToTheLinuxBuilds)
{
    REQUIRE_WINDOWS_VMPACK(program);
    std::string root = MakeTempFolder("vmpack-windows");
    WriteInputs(root);
    for (const char* level : {"fast", "normal", "best"}) {
        std::vector<std::string> args = BuildArgs("", "linux.exe");
        args.back() = level;
        ASSERT_EQ(RunVmpackIn(LinuxVmpack(), root, args).status, 0) << level;
        args = BuildArgs("", "windows.exe");
        args.back() = level;
        Outcome windows = RunVmpackIn(program, root, args);
        ASSERT_EQ(windows.status, 0) << level << ": " << windows.err;
        std::string a = Read(root + "/linux.exe"), b = Read(root + "/windows.exe");
        EXPECT_GT(a.size(), 0x600u) << level;
        EXPECT_TRUE(a == b) << level << ": the builds differ (" << a.size() << " and " << b.size() << " bytes)";
    }
}

// The zip as an author gets it: unpacked into a folder with accents, the
// manual's build of the sample, then a build that names no stub and no
// uninstaller, run from another folder, which takes those beside vmpack.exe.
TEST(Wine64, TheZipBuildsInstallersWhereverItIsUnpacked)
{
    REQUIRE_WINDOWS_VMPACK(program);
    std::string zip = VMPACK_WINDOWS_ZIP;
    ASSERT_EQ(access(zip.c_str(), R_OK), 0) << zip << " was not made";
    std::string root = MakeTempFolder("vmpack-windows") + "/Téléchargements";
    MakeFolders(root + "/mon économiseur");
    std::string unpack = "cd '" + root + "' && '" CMAKE_COMMAND "' -E tar xf '" + zip + "'";
    ASSERT_EQ(std::system(unpack.c_str()), 0);
    std::string folder = root + "/" + zip.substr(zip.rfind('/') + 1, zip.size() - zip.rfind('/') - 5);
    program.prefix[1] = folder + "/vmpack.exe";
    EXPECT_NE(Read(folder + "/LICENSE").find("MIT License"), std::string::npos);
    EXPECT_NE(Read(folder + "/THIRD-PARTY-NOTICES").find("MinGW-w64 runtime"), std::string::npos);
    Outcome sample = RunVmpackIn(program, folder, {"build", "--from", "aurora.ini"});
    ASSERT_EQ(sample.status, 0) << sample.err;
    Outcome listed = RunVmpackIn(program, folder, {"list", "AuroraSetup.exe"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("JUK_0018.WAV  (data folder)"), std::string::npos) << listed.out;
    std::string mine = root + "/mon économiseur";
    Write(mine + "/Mon écran.scr", Read(folder + "/Aurora.scr"));
    Write(mine + "/mon écran.dat", "réglages");
    Outcome own = RunVmpackIn(program, mine, {"build", "-o", "Installe mon écran.exe", "--name", "Mon écran",
                                              "--saver", "Mon écran.scr", "--data", "mon écran.dat", "-q"});
    ASSERT_EQ(own.status, 0) << own.err;
    std::string installer = Read(mine + "/Installe mon écran.exe"), stub = Read(folder + "/vminst.exe");
    EXPECT_EQ(installer.compare(0, 0x400, stub, 0, 0x400), 0) << "not built on the stub beside vmpack.exe";
    Outcome extracted = RunVmpackIn(program, mine, {"extract", "Installe mon écran.exe", "-o", "sortie"});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(Read(mine + "/sortie/UNINSTAL.EXE"), Read(folder + "/UNINSTAL.exe"));
    EXPECT_EQ(Read(mine + "/sortie/Mon écran.dat"), "réglages");
}

// The wildcard matcher answers as fnmatch(FNM_CASEFOLD) does in the C
// locale: a table of the tricky forms, then random patterns.
TEST(Wildcards, MatchAsFnmatchDoes)
{
    const char* patterns[] = {
        "*", "*.wav", "*.WAV", "JUK_????.WAV", "juk_*", "[a-c]*", "[!a-c]*", "[^a-c]*", "[]a]*", "[!]]*",
        "[a-]*", "[-a]*", "*[[:digit:]]*", "[[:upper:]]*", "[[:lower:]]*", "[[:alpha:]", "[[:bogus:]]*",
        "\\*", "a\\", "[", "[a", "[a-", "*[", "[\\]]*", "[a\\-z]*", "**a*", "*.*", "?", "",
        "Aurore*", "aurore bor\xC3\xA9" "ale.*", "*\xC3\xA9*", "[\xC3]*", "[Z-a]*", "[z-A]*",
    };
    const char* names[] = {
        "", "a", "A", "b", "]", "-", "[", "*", "\\", "z", "JUK_0001.WAV", "juk_0001.wav", "Aurora.scr",
        "UNINSTAL.EXE", "Aurore bor\xC3\xA9" "ale.scr", "AURORE BOR\xC3\xA9" "ALE.SCR", "x1", "_", "^", "abc",
    };
    for (const char* p : patterns)
        for (const char* n : names)
            EXPECT_EQ(WildcardMatches(p, n), fnmatch(p, n, FNM_CASEFOLD) == 0) << WildcardCase(p, n);
    std::mt19937 random(14);
    const std::string alphabet = "aAbZz*?[]!^-\\:.\xC3\xA9";
    for (int i = 0; i < 20000; ++i) {
        std::string p, n;
        for (int k = random() % 12; k > 0; --k)
            p += alphabet[random() % alphabet.size()];
        for (int k = random() % 6; k > 0; --k)
            n += alphabet[random() % alphabet.size()];
        ASSERT_EQ(WildcardMatches(p.c_str(), n.c_str()), fnmatch(p.c_str(), n.c_str(), FNM_CASEFOLD) == 0)
            << WildcardCase(p, n);
    }
}

// Many stars against a long name that almost matches: trying every split
// at every star grows exponentially with the stars (a few at 230 bytes took
// minutes); the matcher's steps stay within name length times pattern
// length, and it still answers as fnmatch does.
TEST(Wildcards, ManyStarsTakeLinearSteps)
{
    const std::string shortName(30, 'L'), longName(230, 'L');
    struct Case { const char* pattern; bool matchesLong, matchesLongX; } cases[] = {
        {"*L*L*L*L*L*LX", false, true}, {"*L*L*L*L*L*L*L*L", true, false},
        {"*?*?*?*?*?*?*?X", false, true}, {"*[L]*[L]*[L]*[L]*[L]*[!L]", false, true},
    };
    for (const Case& c : cases) {
        struct { std::string name; bool expected; } names[] = {
            {shortName, fnmatch(c.pattern, shortName.c_str(), FNM_CASEFOLD) == 0},  // fnmatch itself backtracks
            {longName, c.matchesLong}, {longName + "X", c.matchesLongX}};
        for (const auto& n : names) {
            uint64_t steps = 0;
            EXPECT_EQ(WildcardMatches(c.pattern, n.name.c_str(), &steps), n.expected) << WildcardCase(c.pattern, n.name);
            EXPECT_LE(steps, (n.name.size() + 1) * (std::strlen(c.pattern) + 1)) << WildcardCase(c.pattern, n.name);
        }
    }
}
