// vmpack build -> list/verify/extract round trips, and the layout of the
// real installer stub.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "builder.h"
#include "commands.h"
#include "open_file.h"
#include "output_files.h"
#include "package/package_view.h"
#include "stub_image.h"
#include "temp_folder.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when this statement ends, before
// any later read of the same path.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Reads through the program's own ReadWholeFile; the error text is not looked at, so callers
// compare only the bytes returned.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ReadWholeFile(path, &bytes, &error);
    return bytes;
}

// What a sample build leaves behind: its temp folder, the installer's path, and the five inputs in
// the order the package holds them, so tests can compare extracted files index by index.
struct Built {
    std::string dir, installer;
    std::vector<std::vector<uint8_t>> inputs;
};

// With no stub path, a synthetic 0x600-byte stub image is written into the new folder and used.
// EXPECT is used rather than ASSERT because googletest's ASSERT macros can only return from void
// functions.
Built BuildSample(const std::string& stubPath = "")
{
    Built b;
    b.dir = MakeTempFolder("vmpack-test");
    std::string stub = stubPath;
    if (stub.empty()) {
        stub = b.dir + "/stub.exe";
        StubLayout layout;
        layout.fileSize = 0x600;
        WriteFile(stub, MakeStubImage(layout));
    }
    // Fixed seed 99, so the noise bytes, and with them the package, come out the same on every
    // run.
    std::mt19937 random(99);
    std::vector<uint8_t> text;
    // Each round appends all four words (27 bytes), and the size is tested only between rounds:
    // 2592 rounds give 69984 bytes, so one more round ends at 70011.
    while (text.size() < 70000)
        for (const char* w : {"aurora ", "borealis ", "night ", "sky\r\n"})
            text.insert(text.end(), w, w + std::string(w).size());
    std::vector<uint8_t> noise(3000);
    for (uint8_t& x : noise)
        x = static_cast<uint8_t>(random());
    // Index 0 is text that compresses and index 1 random bytes that stay raw; this order pairs
    // with the names below and with view.records in the tests.
    b.inputs = {text, noise, std::vector<uint8_t>(20000, 0x90), {1, 2, 3}, std::vector<uint8_t>(5000, 'w')};
    const char* names[] = {"saver.scr", "data.bin", "uninst.exe", "clip.mpg", "tune.wav"};
    for (size_t i = 0; i < b.inputs.size(); ++i)
        WriteFile(b.dir + "/" + names[i], b.inputs[i]);
    WriteFile(b.dir + "/licence.txt", std::vector<uint8_t>(700, 'L'));
    BuildOptions options;
    options.stubPath = stub;
    options.outputPath = b.installer = b.dir + "/setup.exe";
    options.name = "Aurora";
    options.licencePath = b.dir + "/licence.txt";
    options.screenSaverPath = b.dir + "/saver.scr";
    options.dataPath = b.dir + "/data.bin";
    options.uninstallerPath = b.dir + "/uninst.exe";
    // Media files are numbered from mediaNumberBase in this order, so clip.mpg gets 18 and
    // tune.wav 19; the tests show '_' yields a JUK_ name and ' ' a FILE name.
    options.media = {{b.dir + "/clip.mpg", ".MPG", '_', ""}, {b.dir + "/tune.wav", ".WAV", ' ', ""}};
    options.mediaNumberBase = 18;
    std::vector<BuiltRecord> built;
    Failure failure;
    EXPECT_TRUE(BuildInstaller(options, &built, &failure)) << failure.message;
    return b;
}

}  // namespace

TEST(Builder, WritesTheLayoutTheInstallerReads)
{
    Built b = BuildSample();
    PackageView view;
    std::vector<uint8_t> bytes = ReadFile(b.installer);
    MemorySource memory;
    ASSERT_EQ(ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view), PACKAGE_OK);
    EXPECT_EQ(view.name, "Aurora");
    EXPECT_EQ(view.licence, std::string(700, 'L'));
    EXPECT_EQ(view.header.mediaNumberBase, 18);
    ASSERT_EQ(view.records.size(), 5u);
    // Data follows the end marker, back to back, up to the end of the file.
    uint32_t expected = view.location.manifestOffset + 264 + 700 + 6 * 28;
    // Each record must start exactly where the previous one's stored bytes end; any gap or overlap
    // fails here.
    for (const PackageRecord& r : view.records) {
        EXPECT_EQ(r.dataOffset, expected);
        expected += r.storedSize;
    }
    // After the last record the running offset must equal the file size, so nothing trails the
    // data.
    EXPECT_EQ(expected, bytes.size());
    EXPECT_NE(view.records[0].unpackedSize, 0u);  // text compresses
    EXPECT_EQ(view.records[1].unpackedSize, 0u);  // random bytes stay raw
    // Record 3 is the first media file, numbered from the base 18.
    EXPECT_EQ(RecordFileNameOf(view, 3), "JUK_0018.MPG");
    EXPECT_EQ(RecordFileNameOf(view, 4), "FILE0019.WAV");
    EXPECT_EQ(RunList(b.installer, false), EXIT_OK);
    EXPECT_EQ(RunList(b.installer, true), EXIT_OK);
    EXPECT_EQ(RunVerify(b.installer), EXIT_OK);
}

TEST(Builder, ExtractRestoresEveryFileAndRefusesToOverwrite)
{
    Built b = BuildSample();
    std::string out = b.dir + "/out";
    ASSERT_EQ(RunExtract(b.installer, out, {}, false), EXIT_OK);
    // Installed names, not input names: the saver and data take the package name, the uninstaller
    // a fixed name, the media their numbered names.
    const char* names[] = {"Aurora.scr", "Aurora.dat", "UNINSTAL.EXE", "JUK_0018.MPG", "FILE0019.WAV"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(ReadFile(out + "/" + names[i]), b.inputs[i]) << names[i];
    // A second extract into the same folder finds the files already there and is refused.
    EXPECT_EQ(RunExtract(b.installer, out, {}, false), EXIT_DAMAGED);
    // Only the .wav matches the pattern; with the last argument true the run succeeds although
    // that file already exists.
    EXPECT_EQ(RunExtract(b.installer, out, {"*.wav"}, true), EXIT_OK);
}

TEST(Builder, VerifyFlagsTruncationAndFlippedBytes)
{
    Built b = BuildSample();
    std::vector<uint8_t> bytes = ReadFile(b.installer);
    // Dropping the last 10 bytes cuts into the final record's data.
    WriteFile(b.dir + "/cut.exe", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10));
    EXPECT_EQ(RunVerify(b.dir + "/cut.exe"), EXIT_DAMAGED);
    EXPECT_EQ(RunExtract(b.dir + "/cut.exe", b.dir + "/cut", {}, false), EXIT_DAMAGED);

    PackageView view;
    MemorySource memory;
    ASSERT_EQ(ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view), PACKAGE_OK);
    const PackageRecord& saver = view.records[0];
    std::vector<uint8_t> flipped = bytes;
    // XOR with 0xFF changes every bit, so the byte in the middle of the saver's stored data surely
    // differs.
    flipped[saver.dataOffset + saver.storedSize / 2] ^= 0xFF;
    WriteFile(b.dir + "/flipped.exe", flipped);
    EXPECT_EQ(RunVerify(b.dir + "/flipped.exe"), EXIT_DAMAGED);
    // A failed record leaves no partial file behind.
    EXPECT_EQ(RunExtract(b.dir + "/flipped.exe", b.dir + "/flip", {"*.scr"}, false), EXIT_DAMAGED);
    // access fails for a missing file, so a nonzero result shows no partial Aurora.scr was left.
    EXPECT_NE(access((b.dir + "/flip/Aurora.scr").c_str(), F_OK), 0);
}

TEST(Builder, RefusesInputsThatMakeADamagedPackage)
{
    Built b = BuildSample();
    BuildOptions options;
    options.stubPath = b.dir + "/stub.exe";
    options.outputPath = b.dir + "/bad.exe";
    // All three program inputs point at one existing file; only the name and the media suffix
    // vary, so each refusal comes from them.
    options.screenSaverPath = options.dataPath = options.uninstallerPath = b.dir + "/saver.scr";
    struct Case {
        const char* name;
        const char* suffix;  // of one media file; nullptr: none
        const char* message;
    } cases[] = {
        {"", nullptr, "--name \"\": the screen-saver name is empty"},
        {"a\\b", nullptr, "--name \"a\\b\": the screen-saver name holds '\\', which Windows does not allow"},
        {"..", nullptr, "--name \"..\": the screen-saver name ends in a dot"},
        {"c:d", nullptr, "--name \"c:d\": the screen-saver name holds ':', which Windows does not allow"},
        {"Fine", "..\\..\\x", "clip: the name suffix \"..\\..\\x\" would leave the data folder"},
    };
    for (const Case& c : cases) {
        options.name = c.name;
        // Cleared each round so a suffix from one case never carries into the next.
        options.media.clear();
        if (c.suffix != nullptr)
            options.media = {{b.dir + "/clip.mpg", c.suffix, '_', "clip"}};
        std::vector<BuiltRecord> built;
        Failure failure;
        EXPECT_FALSE(BuildInstaller(options, &built, &failure)) << c.name;
        EXPECT_EQ(failure.kind, FAULT_REQUEST) << c.name;
        // rfind from position 0 tests that the message begins with the expected text.
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << c.name << ": " << failure.message;
        // A refused build must not have created the output file.
        EXPECT_NE(access(options.outputPath.c_str(), F_OK), 0) << c.name;
    }
}

// The real stub: "LASTRES" / 1000 / 1033 first at each level, its data the
// Running out of memory while an output is written (the build fills an
// installer, extract restores a file) ends the command with status 2, and
// the temporary file is gone with it: its clean-up runs as the failure
// unwinds to the one place that turns it into a status. The failure is
// thrown by the writing itself, since the sanitized vmpack of the tests
// cannot run under an address-space limit (its shadow memory alone is
// larger) and ends on an exhausted heap rather than throwing.
TEST(Builder, RunningOutOfMemoryWhileWritingLeavesNoTemporaryFile)
{
    std::string dir = MakeTempFolder("vmpack-memory");
    const std::string out = dir + "/out", extracted = dir + "/extracted";
    OutputFolder folder;
    bool missing = false;
    Failure failure;
    // The extract folder is opened once before both cases and closed after them; the second case
    // writes through this handle.
    ASSERT_TRUE(OpenOutputFolder(extracted, true, &folder, &missing, &failure)) << failure.message;
    using Writing = std::function<bool(FILE*, Failure*)>;
    struct Case {
        const char* what;
        std::string folder;
        std::function<bool(const Writing&)> write;
    } cases[] = {
        {"an installer", out, [&](const Writing& w) { return WriteFileReplacing(out + "/setup.exe", w, &failure); }},
        {"an extracted file", extracted,
         [&](const Writing& w) { return WriteFileInFolder(folder, "a.bin", w, false, &failure); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int status = RunCommand([&] {
            c.write([](FILE* file, Failure*) -> bool {
                // One MiB (1 << 20 bytes) is written and flushed first, so the temporary file
                // really holds data on disk when the exception is thrown.
                std::fwrite(std::string(1 << 20, 'x').data(), 1, 1 << 20, file);
                std::fflush(file);
                throw std::bad_alloc();
            });
            // Never reached: the throw leaves the lambda, and RunCommand turns it into the status.
            return 0;
        });
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2) << c.what;
        EXPECT_EQ(said.rfind("vmpack: not enough memory to finish", 0), 0u) << c.what << ": " << said;
        std::vector<std::string> left;
        DIR* d = opendir(c.folder.c_str());
        // If the folder cannot be opened, for example because nothing ever created it, the loop
        // reads nothing and the list stays empty.
        while (dirent* e = d != nullptr ? readdir(d) : nullptr)
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                left.push_back(e->d_name);
        if (d != nullptr)
            closedir(d);
        // googletest evaluates the streamed message only on failure, so left[0] is read only when
        // left is non-empty.
        EXPECT_TRUE(left.empty()) << c.what << ": " << left.size() << " left, first " << left[0];
    }
    CloseOutputFolder(&folder);
}

// last resource data, and ".rsrc" the last bytes of the file.
TEST(InstallerStub, LastresIsFirstInTheTreeAndLastInTheData)
{
    std::string stub = VMINST_EXE;
    // Without a readable Windows stub at this build-time path the test is skipped rather than
    // failed.
    if (stub.empty() || access(stub.c_str(), R_OK) != 0)
        GTEST_SKIP() << "no Windows build of vminst.exe";
    std::vector<uint8_t> f = ReadFile(stub);
    auto le16 = [&](size_t at) { return static_cast<uint32_t>(f[at] | (f[at + 1] << 8)); };
    auto le32 = [&](size_t at) { return le16(at) | (le16(at + 2) << 16); };
    // Offset 60 of the DOS header holds the offset of the PE signature.
    uint32_t pe = le32(60);
    // 248 is the 4-byte signature, the 20-byte file header and a 224-byte PE32 optional header, so
    // section headers begin there; the section count sits 6 bytes past the signature.
    uint32_t sections = pe + 248, count = le16(pe + 6);
    uint32_t raw = 0, va = 0, rawSize = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (std::string(reinterpret_cast<char*>(&f[sections + 40 * i])) == ".rsrc") {
            va = le32(sections + 40 * i + 12);
            rawSize = le32(sections + 40 * i + 16);
            raw = le32(sections + 40 * i + 20);
        }
    ASSERT_NE(raw, 0u);
    EXPECT_EQ(raw + rawSize, f.size());
    // First entries: a named type "LASTRES", ID 1000, language 1033.
    uint32_t typeEntry = raw + 16;
    // The high bit marks a named entry; the low 31 bits give the name's offset from the section
    // start.
    ASSERT_TRUE(le32(typeEntry) & 0x80000000u);
    uint32_t nameAt = raw + (le32(typeEntry) & 0x7FFFFFFF);
    std::string typeName;
    // The name is a 16-bit length then UTF-16 units; only each unit's low byte is kept, enough for
    // an ASCII name.
    for (uint32_t i = 0; i < le16(nameAt); ++i)
        typeName += static_cast<char>(f[nameAt + 2 + 2 * i]);
    EXPECT_EQ(typeName, "LASTRES");
    // The entry's second word, high bit cleared, is the next directory's offset; its first entry
    // lies 16 bytes past that.
    uint32_t idEntry = raw + 16 + (le32(typeEntry + 4) & 0x7FFFFFFF);
    EXPECT_EQ(le32(idEntry), 1000u);
    uint32_t langEntry = raw + 16 + (le32(idEntry + 4) & 0x7FFFFFFF);
    EXPECT_EQ(le32(langEntry), 1033u);
    // The language entry points straight at a data entry, whose first word is the data's RVA.
    uint32_t lastresRva = le32(raw + le32(langEntry + 4));
    // Every other leaf's data ends at or before the LASTRES data.
    std::vector<uint32_t> pending = {0};
    uint32_t maxEnd = 0;
    while (!pending.empty()) {
        uint32_t dir = pending.back();
        pending.pop_back();
        // Named and ID entry counts sit at bytes 12 and 14 of each directory header.
        uint32_t entries = le16(raw + dir + 12) + le16(raw + dir + 14);
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t target = le32(raw + dir + 16 + 8 * i + 4);
            // A high bit marks a subdirectory to visit; otherwise the target is a data entry of
            // RVA and size, whose end counts unless it is LASTRES itself.
            if (target & 0x80000000u)
                pending.push_back(target & 0x7FFFFFFF);
            else if (le32(raw + target) != lastresRva)
                maxEnd = std::max(maxEnd, le32(raw + target) + le32(raw + target + 4));
        }
    }
    EXPECT_LE(maxEnd, lastresRva);
    PackageView view;
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, f.data(), f.size());
    ASSERT_EQ(LocateManifest(&source, &view.location), PACKAGE_OK);
    // RVA to file offset: subtract the section's virtual address and add its raw offset, so the
    // manifest must start at the LASTRES data.
    EXPECT_EQ(view.location.manifestOffset, lastresRva - va + raw);
}
