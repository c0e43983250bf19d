// Crafted installers: list, verify and extract each give one clear line on
// stderr, exit status 2, and write nothing (extract leaves its folder empty).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "builder.h"
#include "commands.h"
#include "crafted_installers.h"
#include "codec/verify_records.h"
#include "open_file.h"
#include "package/package_view.h"
#include "stub_image.h"
#include "vmpack_program.h"
#include "temp_folder.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string g_dir;

void Write(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A sound installer on the fixture stub: saver (compressed), data, uninstaller
// and one media file.
Bytes SoundInstaller(PackageView* view)
{
    g_dir = MakeTempFolder("vmpack-bad");
    StubLayout layout;
    layout.fileSize = 0x600;
    Write(g_dir + "/stub.exe", MakeStubImage(layout));
    std::string text;
    while (text.size() < 30000)
        text += "aurora over the hills at night ";
    Write(g_dir + "/saver.scr", Bytes(text.begin(), text.end()));
    Write(g_dir + "/small.bin", Bytes(300, 7));
    BuildOptions o;
    o.stubPath = g_dir + "/stub.exe";
    o.outputPath = g_dir + "/good.exe";
    o.name = "Aurora";
    o.screenSaverPath = g_dir + "/saver.scr";
    o.dataPath = o.uninstallerPath = g_dir + "/small.bin";
    o.media = {{g_dir + "/small.bin", ".WAV", '_', ""}};
    std::vector<BuiltRecord> built;
    Failure failure;
    EXPECT_TRUE(BuildInstaller(o, &built, &failure)) << failure.message;
    std::string unused;
    Bytes bytes;
    ReadWholeFile(o.outputPath, &bytes, &unused);
    MemorySource memory;
    EXPECT_EQ(ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), view), PACKAGE_OK);
    view->source = ByteSource();  // its fields outlive the bytes; the source does not
    return bytes;
}

bool FolderIsEmptyOrMissing(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return true;
    int entries = 0;
    while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++entries;
    closedir(dir);
    return entries == 0;
}


const char* const kCommands[] = {"list", "verify", "extract"};

// Runs one of kCommands on the installer at path (extract into out).
using CommandRunner = std::function<Outcome(int command, const std::string& path, const std::string& out)>;

// Every crafted installer, through every command of the given runner.
void CheckCraftedInstallers(const CommandRunner& run)
{
    PackageView view;
    SoundInstaller(&view);  // makes the test's folder
    const std::vector<CraftedInstaller> crafted = CraftedInstallers();
    ASSERT_GE(crafted.size(), 15u);
    for (const CraftedInstaller& c : crafted) {
        std::string path = g_dir + "/bad.exe";
        Write(path, c.bytes);
        std::string out = g_dir + "/out";
        for (int command = 0; command < 3; ++command) {
            Outcome outcome = run(command, path, out);
            int status = outcome.status;
            const std::string& err = outcome.err;
            const char* name = kCommands[command];
            EXPECT_EQ(status, EXIT_DAMAGED) << c.what << " / " << name;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << " / " << name << ": " << err;
            EXPECT_NE(err.find(path), std::string::npos) << c.what << " / " << name << ": " << err;
        }
        EXPECT_TRUE(FolderIsEmptyOrMissing(out)) << c.what;
        // The escaping suffix leads from out to the folder above it.
        struct stat escaped;
        EXPECT_NE(lstat((g_dir + "/x.scr").c_str(), &escaped), 0) << c.what;
    }
}

}  // namespace

// vmpack.exe under wine64 takes "/tmp/..." on the drive it starts in, the
// one that maps the Linux root.
TEST_P(EachVmpack, RefusesEveryCraftedInstaller)
{
    CheckCraftedInstallers([&](int command, const std::string& path, const std::string& out) {
        std::vector<std::string> args = {kCommands[command], path};
        if (command == 2)
            args.insert(args.end(), {"-o", out});
        return RunVmpackIn(program, "/tmp", args);
    });
}

TEST(BadInput, BuildReadsAnIniFile)
{
    PackageView view;
    SoundInstaller(&view);
    std::ofstream(g_dir + "/package.ini") << "[package]\nstub = stub.exe\noutput = fromini.exe\nname = Wave.2\n"
                                             "saver = saver.scr\ndata = small.bin\nuninstaller = small.bin\n"
                                             "media_base = 7\nlevel = fast\n[media]\nsuffix = .MID\nfile = small.bin\nkind = juke\n";
    // The toolkit's own command line reads it.
    std::string vmpack = std::string(VMPACK_EXE);
    std::string command = vmpack + " build --from " + g_dir + "/package.ini > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    PackageView built;
    Bytes bytes;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(g_dir + "/fromini.exe", &bytes, &error));
    MemorySource memory;
    ASSERT_EQ(ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &built), PACKAGE_OK);
    EXPECT_EQ(built.name, "Wave.2");
    EXPECT_EQ(RecordFileNameOf(built, 3), "JUKE0007.MID");
    std::ofstream(g_dir + "/broken.ini") << "[package]\nname = X\ncolour = blue\n";
    command = vmpack + " build --from " + g_dir + "/broken.ini 2> " + g_dir + "/err.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), EXIT_USAGE);
    std::ifstream errors(g_dir + "/err.txt");
    std::string line;
    std::getline(errors, line);
    EXPECT_NE(line.find("broken.ini:3"), std::string::npos) << line;
}

// A stream whose record stores fewer bytes than its items need stops at the
// first item past them; verify names both counts.
TEST(BadInput, VerifyTellsWhatACutStreamNeeds)
{
    PackageView view;
    Bytes bytes = SoundInstaller(&view);
    const uint32_t stored = view.records[0].storedSize - 2;
    StoreLe32At(&bytes, view.location.manifestOffset + 264 + 4, stored);
    std::string path = g_dir + "/cut.exe";
    Write(path, bytes);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVerify(path), EXIT_DAMAGED);
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("DAMAGED"), std::string::npos) << out;
    EXPECT_NE(out.find("but stores " + std::to_string(stored)), std::string::npos) << out;
}

// The installer decodes every compressed record before it writes anything,
// so a damaged stream is refused up front instead of half-installed.
TEST(BadInput, PreCheckFindsTheFirstDamagedStream)
{
    PackageView view;
    const Bytes good = SoundInstaller(&view);
    const uint32_t m = view.location.manifestOffset;
    struct Case {
        const char* what;
        uint32_t flipAt;  // 0: leave intact
        PackageStatus expected;
        uint32_t badRecord;
        bool shareSaver;  // the media record over the saver's stored bytes
    } cases[] = {
        {"intact", 0, PACKAGE_OK, 0, false},
        {"saver stream", view.records[0].dataOffset + view.records[0].storedSize / 2, PACKAGE_BAD_STREAM, 0, false},
        {"data stream's last byte", view.records[1].dataOffset + view.records[1].storedSize - 1, PACKAGE_BAD_STREAM,
         1, false},
        // The installer would decode the saver's stream twice; with
        // thousands of such records, for hours.
        {"two records over one stream", 0, PACKAGE_OVERLAPPING_DATA, 3, true},
    };
    ASSERT_NE(view.records[0].unpackedSize, 0u);
    ASSERT_NE(view.records[1].unpackedSize, 0u);
    for (const Case& c : cases) {
        Bytes bytes = good;
        if (c.flipAt != 0)
            bytes[c.flipAt] ^= 0x5A;
        if (c.shareSaver)
            std::memcpy(&bytes[m + 264 + 3 * RECORD_SIZE], &bytes[m + 264], 12);
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, bytes.data(), bytes.size());
        uint32_t bad = 99;
        static DecodeContext context;
        EXPECT_EQ(VerifyCompressedRecords(&context, &source, m, &bad), c.expected) << c.what;
        EXPECT_EQ(bad, c.badRecord) << c.what;
    }
}
