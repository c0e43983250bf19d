// The toolkit's core alone, linked without the command line: an installer
// built, opened, listed, verified and extracted entirely in memory, byte for
// byte what the command line writes from the same inputs as files.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "package/build_package.h"
#include "crafted_installers.h"
#include "format/naming.h"
#include "package/package_limits.h"
#include "package/package_listing.h"
#include "package/package_records.h"
#include "package/package_view.h"
#include "slideshow/slideshow_plan.h"
#include "stub_image.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(size_t size)
{
    Bytes text;
    while (text.size() < size)
        for (const char* w : {"aurora ", "borealis ", "night ", "sky\r\n"})
            text.insert(text.end(), w, w + std::string(w).size());
    return text;
}

Bytes Noise(size_t size)
{
    Bytes noise(size);
    uint32_t x = 12345;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    return noise;
}

// A 2x2, 24-bit BMP: the smallest picture the slideshow check accepts.
Bytes TinyBmp()
{
    Bytes b = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    b.resize(54, 0);
    b.resize(70, 0x40);
    return b;
}

NamedInput Named(const std::string& name, const Bytes& bytes)
{
    return MemoryInput(name, bytes);
}

Bytes BytesOf(const NamedInput& input)
{
    Bytes bytes;
    Failure failure;
    EXPECT_TRUE(ReadInputWhole(input, UINT64_MAX, &bytes, &failure)) << failure.message;
    return bytes;
}

BuildRequest SampleRequest()
{
    BuildRequest r;
    StubLayout layout;
    layout.fileSize = 0x600;
    r.stub = Named("stub.exe", MakeStubImage(layout));
    r.saver = Named("saver.scr", Text(70000));
    r.data = Named("data.bin", Noise(3000));
    r.uninstaller = Named("uninst.exe", Bytes(20000, 0x90));
    r.licence = Named("licence.txt", Bytes(700, 'L'));
    r.name = "Aurora";
    r.media = {{Named("clip.mpg", {1, 2, 3}), ".MPG", '_', "--media clip.mpg", {}},
               {Named("tune.wav", Bytes(5000, 'w')), ".WAV", ' ', "--media tune.wav", {}}};
    r.mediaNumberBase = 18;
    r.outputName = "setup.exe";
    return r;
}

// A source that copies out only the range each read asks for, as a browser
// worker reading slices of a dropped file does; it keeps the largest read.
struct SliceSource {
    const Bytes* bytes;
    uint64_t position;
    size_t largestRead;
    uint64_t totalRead = 0;
};

ByteSource MakeSliceSource(SliceSource* slices)
{
    ByteSource s;
    s.read = [](void* c, void* buffer, size_t n) -> size_t {
        SliceSource* p = static_cast<SliceSource*>(c);
        size_t left = p->position < p->bytes->size() ? static_cast<size_t>(p->bytes->size() - p->position) : 0;
        n = std::min(n, left);
        std::copy_n(p->bytes->data() + p->position, n, static_cast<uint8_t*>(buffer));
        p->position += n;
        p->largestRead = std::max(p->largestRead, n);
        p->totalRead += n;
        return n;
    };
    s.seek = [](void* c, uint64_t position) {
        SliceSource* p = static_cast<SliceSource*>(c);
        if (position > p->bytes->size())
            return false;
        p->position = position;
        return true;
    };
    s.tell = [](void* c) { return static_cast<SliceSource*>(c)->position; };
    s.size = slices->bytes->size();
    s.context = slices;
    return s;
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Runs the command-line vmpack with these arguments (fixed, test-made
// names only), its stderr in errPath when one is given; returns its exit
// status.
int RunVmpackErr(const std::vector<std::string>& args, const std::string& errPath)
{
    pid_t child = fork();
    if (child == 0) {
        if (!errPath.empty() && std::freopen(errPath.c_str(), "wb", stderr) == nullptr)
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(VMPACK_EXE)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(VMPACK_EXE, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunVmpack(const std::vector<std::string>& args)
{
    return RunVmpackErr(args, "");
}

struct TempFolder {
    std::string path;
    TempFolder()
    {
        char pattern[] = "/tmp/vmpacklib-test-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(InMemory, BuildsReadsVerifiesAndExtractsAsTheCommandLineDoes)
{
    const BuildRequest request = SampleRequest();
    Bytes installer;
    std::vector<BuiltRecord> built;
    Failure failure;
    uint64_t lastDone = 0, lastTotal = 0;
    BuildCallbacks callbacks;
    callbacks.progress = [&](uint64_t done, uint64_t total, const std::string&) {
        EXPECT_GE(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure, callbacks)) << failure.message;
    ASSERT_EQ(built.size(), 5u);
    EXPECT_EQ(built[0].source, "saver.scr");
    EXPECT_NE(built[0].unpackedSize, 0u);  // text compresses
    EXPECT_EQ(built[1].unpackedSize, 0u);  // noise stays raw
    EXPECT_EQ(lastDone, lastTotal);
    EXPECT_EQ(lastTotal, request.saver.size + 3000 + 20000 + 3 + 5000);

    // The command line, from the same inputs as files, writes the same bytes.
    TempFolder dir;
    const NamedInput* files[] = {&request.stub, &request.saver, &request.data, &request.uninstaller,
                                 &request.licence, &request.media[0].file, &request.media[1].file};
    for (const NamedInput* f : files)
        WriteFile(dir.path + "/" + f->name, BytesOf(*f));
    auto at = [&](const std::string& name) { return dir.path + "/" + name; };
    ASSERT_EQ(RunVmpack({"build", "-q", "--stub", at("stub.exe"), "-o", at("setup.exe"), "--name", "Aurora",
                         "--licence", at("licence.txt"), "--saver", at("saver.scr"), "--data", at("data.bin"),
                         "--uninstaller", at("uninst.exe"), "--media", at("clip.mpg") + ",.MPG,juk_", "--media",
                         at("tune.wav") + ",.WAV,file", "--media-base", "18"}),
              0);
    EXPECT_EQ(ReadFile(at("setup.exe")), installer);

    // Read back in slices, never the whole file at once.
    SliceSource slices = {&installer, 0, 0};
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeSliceSource(&slices), "setup.exe", &view, &failure)) << failure.message;
    EXPECT_EQ(view.licence, std::string(700, 'L'));
    PackageListing listing;
    ASSERT_TRUE(ListPackage(view, "setup.exe", &listing, &failure)) << failure.message;
    EXPECT_EQ(listing.name, "Aurora");
    EXPECT_EQ(listing.mediaBase, 18);
    EXPECT_FALSE(listing.isSigned);
    const char* names[] = {"Aurora.scr", "Aurora.dat", "UNINSTAL.EXE", "JUK_0018.MPG", "FILE0019.WAV"};
    ASSERT_EQ(listing.records.size(), 5u);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(listing.records[i].name, names[i]);
        EXPECT_EQ(listing.records[i].windowsFolder, i == 0);
    }
    EXPECT_TRUE(listing.playlist.empty());  // not a slideshow's data file

    uint64_t verified = 0;
    std::vector<std::string> checked;
    EXPECT_EQ(VerifyRecords(view, [&](uint64_t done, const std::string&) { verified = done; },
                            [&](const RecordCheck& c) { checked.push_back(c.name + " " + c.detail); }),
              0u);
    EXPECT_GT(verified, 0u);
    ASSERT_EQ(checked.size(), 5u);
    EXPECT_EQ(checked[1], "Aurora.dat raw, 3000 bytes");
    EXPECT_LT(slices.largestRead, installer.size() / 2);

    const Bytes inputs[] = {BytesOf(request.saver), BytesOf(request.data), BytesOf(request.uninstaller),
                            BytesOf(request.media[0].file), BytesOf(request.media[1].file)};
    for (uint32_t i = 0; i < 5; ++i) {
        Bytes restored;
        ASSERT_TRUE(ExtractRecord(view, "setup.exe", i, &restored, &failure)) << failure.message;
        EXPECT_EQ(restored, inputs[i]) << names[i];
    }

    // A flipped byte in the saver's stream: verify counts it, extraction
    // names it as vmpack does.
    Bytes flipped = installer;
    flipped[view.records[0].dataOffset + view.records[0].storedSize / 2] ^= 0xFF;
    MemorySource memory;
    PackageView damaged;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, flipped.data(), flipped.size()), "f.exe", &damaged, &failure));
    EXPECT_EQ(VerifyRecords(damaged, nullptr, nullptr), 1u);
    Bytes restored;
    EXPECT_FALSE(ExtractRecord(damaged, "f.exe", 0, &restored, &failure));
    EXPECT_EQ(failure.kind, FAULT_DAMAGED);
    EXPECT_EQ(failure.message.rfind("f.exe: record 0 (Aurora.scr) ", 0), 0u) << failure.message;
    EXPECT_TRUE(restored.empty());
    EXPECT_FALSE(ListPackage(damaged, "f.exe", &listing, &failure));
}

// A record stored raw reports its progress within itself, as a decoded
// one does: a large photo moves the bar while it is verified.
TEST(InMemory, ARawRecordReportsProgressAsItIsRestored)
{
    BuildRequest request = SampleRequest();
    request.storeRaw = true;
    request.media = {{Named("photo.jpg", Noise(1 << 20)), ".JPG", 'P', "--media photo.jpg", {}}};
    Bytes installer;
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure)) << failure.message;
    MemorySource memory;
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, installer.data(), installer.size()), "s.exe", &view, &failure));
    const uint32_t photo = RECORD_FIRST_MEDIA;
    ASSERT_EQ(view.records[photo].unpackedSize, 0u);
    std::vector<uint64_t> reports;
    ByteSink sink = MakeNullSink();
    DecodeReport report;
    ASSERT_TRUE(RestoreRecord(view, photo, &sink, &report, [&](uint64_t done) { reports.push_back(done); }));
    ASSERT_GE(reports.size(), 4u);  // one each PUMP_INTERVAL, as its 64 KiB blocks fall
    for (size_t i = 0; i < reports.size(); ++i) {
        EXPECT_GT(reports[i], i ? reports[i - 1] : 0u);
        EXPECT_LE(reports[i], uint64_t(1) << 20);
    }
}

// Failures carry vmpack's messages and kinds, naming inputs as given.
TEST(InMemory, RefusalsNameTheInputAsGiven)
{
    struct Case {
        const char* what;
        void (*change)(BuildRequest*);
        FaultKind kind;
        const char* message;
    } cases[] = {
        {"stub that is no installer", [](BuildRequest* r) { r->stub = Named("stub.exe", Bytes(600, 0)); }, FAULT_DAMAGED,
         "stub.exe: not an installer stub: "},
        {"stub that was not gathered", [](BuildRequest* r) { r->stub.unreadable = "stub.exe: gone"; }, FAULT_FILE,
         "stub.exe: gone"},
        {"empty name", [](BuildRequest* r) { r->name = ""; }, FAULT_REQUEST,
         "--name \"\": the screen-saver name is empty"},
        {"empty media file", [](BuildRequest* r) { r->media[0].file = Named("clip.mpg", {}); }, FAULT_REQUEST,
         "clip.mpg: an empty file cannot be packaged"},
        // The name is checked before the saver's bytes are needed.
        {"name first, then unreadable saver",
         [](BuildRequest* r) {
             r->name = "a\\b";
             r->saver.unreadable = "saver.scr: gone";
         },
         FAULT_REQUEST, "--name \"a\\b\": the screen-saver name holds '\\'"},
    };
    for (const Case& c : cases) {
        BuildRequest request = SampleRequest();
        c.change(&request);
        Bytes installer = {9};
        std::vector<BuiltRecord> built;
        Failure failure;
        EXPECT_FALSE(BuildPackage(request, &installer, &built, &failure)) << c.what;
        EXPECT_EQ(failure.kind, c.kind) << c.what;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << c.what << ": " << failure.message;
        EXPECT_EQ(installer, Bytes{9}) << c.what;  // untouched
    }
    Bytes stub = BytesOf(SampleRequest().stub);
    MemorySource memory;
    PackageView view;
    Failure failure;
    EXPECT_FALSE(OpenPackage(MakeMemorySource(&memory, stub.data(), stub.size()), "bare.exe", &view, &failure));
    EXPECT_EQ(failure.kind, FAULT_NO_PACKAGE);
    EXPECT_EQ(failure.message, "bare.exe: holds no package: an installer stub as it was built, before vmpack build");
}

// A signer the test plays: programs get a mark at their end; the installer
// gets a certificate table after the package, named in its security
// directory, as a real signing tool leaves it.
bool FakeSign(SignedProgram which, const NamedBytes& program, Bytes* signedBytes, Failure*)
{
    *signedBytes = program.bytes;
    if (which != SIGN_INSTALLER) {
        signedBytes->push_back('S');
        return true;
    }
    uint32_t offset = static_cast<uint32_t>(signedBytes->size());
    signedBytes->resize(offset + 16, 0x5C);
    uint32_t entry = LoadLe32(signedBytes->data() + DOS_LFANEW_OFFSET) + PE_SIGNATURE_SIZE + COFF_HEADER_SIZE +
                     96 + 8 * 4;
    for (int i = 0; i < 4; ++i) {
        (*signedBytes)[entry + i] = static_cast<uint8_t>(offset >> (8 * i));
        (*signedBytes)[entry + 4 + i] = static_cast<uint8_t>(16 >> (8 * i));
    }
    return true;
}

TEST(InMemory, SigningHookSignsTheProgramsAndTheInstaller)
{
    BuildRequest request = SampleRequest();
    Bytes installer;
    std::vector<BuiltRecord> built;
    Failure failure;
    BuildCallbacks callbacks;
    callbacks.sign = FakeSign;
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure, callbacks)) << failure.message;
    EXPECT_EQ(built[0].source, "saver.scr");
    MemorySource memory;
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, installer.data(), installer.size()), "s.exe", &view, &failure));
    EXPECT_EQ(view.signatureState, SIGNATURE_PRESENT);
    Bytes saver;
    ASSERT_TRUE(ExtractRecord(view, "s.exe", 0, &saver, &failure));
    Bytes expected = BytesOf(request.saver);
    expected.push_back('S');
    EXPECT_EQ(saver, expected);

    // A signer that leaves the installer unsigned leaves no installer.
    callbacks.sign = [](SignedProgram, const NamedBytes& program, Bytes* signedBytes, Failure*) {
        *signedBytes = program.bytes;
        return true;
    };
    installer.clear();
    EXPECT_FALSE(BuildPackage(request, &installer, &built, &failure, callbacks));
    EXPECT_EQ(failure.kind, FAULT_DAMAGED);
    EXPECT_EQ(failure.message, "setup.exe: the signing command left an installer that is not signed or no longer "
                               "reads as built");
    EXPECT_TRUE(installer.empty());
}

TEST(InMemory, SlideshowFromPicturesAndSoundsInMemory)
{
    SlideshowSource pictures = {"pictures", "", {Named("b.bmp", TinyBmp()), Named("a.bmp", TinyBmp())}, {}};
    Bytes wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 0x90, 1, 0, 0};
    wav.resize(wav.size() + 400, 'c');
    SlideshowSource sounds = {"sounds", "", {Named("chime.wav", wav)}, {}};
    SlideshowSettings settings;
    settings.seconds = 4;
    BuildRequest request = SampleRequest();
    request.media.clear();
    request.mediaNumberBase = 1;
    Failure failure;
    std::string data;
    ASSERT_TRUE(PlanSlideshow({pictures}, {sounds}, settings, request.mediaNumberBase, &request.media, &data, &failure))
        << failure.message;
    request.data = SlideshowDataInput(data);
    Bytes installer;
    std::vector<BuiltRecord> built;
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure)) << failure.message;
    MemorySource memory;
    PackageView view;
    PackageListing listing;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, installer.data(), installer.size()), "s.exe", &view, &failure));
    ASSERT_TRUE(ListPackage(view, "s.exe", &listing, &failure));
    std::vector<std::string> expected = {
        "playlist:       2 pictures, 1 sounds; 4 seconds a picture, fade yes, sound yes, portrait fill, screens each, order sequence, caption none, motion none",
        "  picture  FILE0001.BMP", "  picture  FILE0002.BMP", "  sound    JUK_0003.WAV"};
    EXPECT_EQ(listing.playlist, expected);

    // The same checks and messages as vmpack build --pictures.
    SlideshowSource notPicture = {"p", "", {Named("notes.txt", Bytes(5, 'x'))}, {}};
    SlideshowSource empty = {"empty", "", {}, {}};
    SlideshowSource unlisted = {"gone", "gone: No such file or directory", {}, {}};
    struct Case {
        SlideshowSource source;
        FaultKind kind;
        std::string message;
    } cases[] = {
        {notPicture, FAULT_REQUEST, "notes.txt: not a picture the slideshow shows"},
        {empty, FAULT_REQUEST, "empty: the folder holds no picture file"},
        {unlisted, FAULT_FILE, "gone: No such file or directory"},
        {{"s", "", {Named("readme.txt", Bytes(5, 'x'))}, {}}, FAULT_REQUEST, "readme.txt: not a sound the slideshow plays"},
    };
    for (const Case& c : cases) {
        std::vector<MediaBytes> media;
        bool sound = c.message.find("sound") != std::string::npos;
        EXPECT_FALSE(PlanSlideshow(sound ? std::vector<SlideshowSource>{pictures} : std::vector<SlideshowSource>{c.source},
                                   sound ? std::vector<SlideshowSource>{c.source} : std::vector<SlideshowSource>{},
                                   settings, 1, &media, &data, &failure))
            << c.message;
        EXPECT_EQ(failure.kind, c.kind) << c.message;
        EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << failure.message;
    }
}

}  // namespace

// A slideshow data record far larger than a playlist may be (the saver
// reads at most 1 MiB): the listing keeps at most 1 MiB and one byte of it,
// says the file is too large, and reads no more of its stored bytes than a
// prefix (checking every record reads each once; nothing reads it whole
// again).
TEST(InMemory, ListingReadsAtMostAPlaylistsWorthOfTheDataFile)
{
    BuildRequest r = SampleRequest();
    std::string data = "[slideshow]\r\n";
    uint32_t x = 7;
    while (data.size() < (6u << 20)) {
        data += ';';
        for (int i = 0; i < 60; ++i) {
            x = x * 1103515245u + 12345u;
            data += static_cast<char>('a' + (x >> 16) % 26);
        }
        data += "\r\n";
    }
    r.data = Named("show.dat", Bytes(data.begin(), data.end()));
    r.level = ENCODE_FAST;
    Bytes installer;
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildPackage(r, &installer, &built, &failure)) << failure.message;
    SliceSource slices = {&installer, 0, 0};
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeSliceSource(&slices), "setup.exe", &view, &failure)) << failure.message;
    const uint64_t stored = view.records[RECORD_DATA_FILE].storedSize;
    ASSERT_GT(stored, 2u << 20);
    slices.totalRead = 0;
    PackageListing listing;
    ASSERT_TRUE(ListPackage(view, "setup.exe", &listing, &failure)) << failure.message;
    ASSERT_EQ(listing.playlist.size(), 1u);
    EXPECT_NE(listing.playlist[0].find("larger than 1 MiB"), std::string::npos) << listing.playlist[0];
    EXPECT_LT(slices.totalRead, installer.size() + stored / 2);
}

// A build holds at most one media file for each four-digit number: such an
// installer reads as sound, one more is refused by the build, and an
// installer with one record more is damage, refused with one message by
// the core and by every command.
TEST(InMemory, RecordTableLimitIsTheBuildsOwn)
{
    const Bytes atLimit = InstallerAtRecordLimit();
    ASSERT_FALSE(atLimit.empty());
    MemorySource memory;
    PackageView view;
    Failure failure;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, atLimit.data(), atLimit.size()), "full.exe", &view, &failure))
        << failure.message;
    ASSERT_EQ(view.records.size(), size_t(MAX_PACKAGE_RECORDS));
    EXPECT_EQ(RecordFileNameOf(view, MAX_PACKAGE_RECORDS - 1), "JUK_9999.WAV");

    BuildRequest tooMany = SampleRequest();
    tooMany.media.assign(MAX_MEDIA_FILES + 1, tooMany.media[0]);
    Bytes installer;
    std::vector<BuiltRecord> built;
    EXPECT_FALSE(BuildPackage(tooMany, &installer, &built, &failure));
    EXPECT_EQ(failure.kind, FAULT_REQUEST);
    EXPECT_EQ(failure.message, "build: 10001 media files; at most 10000 fit in one installer (media numbers have "
                               "four digits)");

    TempFolder folder;
    const std::string over = folder.path + "/over.exe";
    const Bytes overBytes = WithMoreRecords(atLimit, 1);
    WriteFile(over, overBytes);
    PackageView refused;
    ASSERT_FALSE(OpenPackage(MakeMemorySource(&memory, overBytes.data(), overBytes.size()), over, &refused, &failure));
    EXPECT_EQ(failure.kind, FAULT_DAMAGED);
    const std::string message =
        over + ": damaged installer: its file table lists more files than any build packs (more than 10003)";
    EXPECT_EQ(failure.message, message);
    const std::vector<std::vector<std::string>> commands = {
        {"list", over}, {"verify", over}, {"extract", over, "-o", folder.path + "/out"}};
    for (const std::vector<std::string>& command : commands) {
        const std::string err = folder.path + "/err.txt";
        EXPECT_EQ(RunVmpackErr(command, err), 2) << command[0];
        Bytes said = ReadFile(err);
        EXPECT_EQ(std::string(said.begin(), said.end()), "vmpack: " + message + "\n") << command[0];
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/out/JUK_0000.WAV"));
}

// A table of hundreds of thousands of records (each sound on its own) is
// refused after reading no more of it than the most a build writes.
TEST(InMemory, ATableOfManyRecordsIsRefusedBeforeItIsWalked)
{
    const Bytes huge = WithMoreRecords(FixtureSoundInstaller(), 300000);
    ASSERT_GT(huge.size(), 300000u * RECORD_SIZE);
    SliceSource slices = {&huge, 0, 0};
    PackageView view;
    Failure failure;
    ASSERT_FALSE(OpenPackage(MakeSliceSource(&slices), "huge.exe", &view, &failure));
    EXPECT_EQ(failure.message, "huge.exe: damaged installer: its file table lists more files than any build packs "
                               "(more than 10003)");
    EXPECT_TRUE(view.records.empty());
    EXPECT_LT(slices.totalRead, uint64_t(MAX_PACKAGE_RECORDS + 2) * RECORD_SIZE + 0x10000);
}

namespace {

// Inputs that count how many of them are open at once, and one that stops
// delivering bytes partway, as a file cut short while it is read.
struct OpenCount {
    int open = 0;
    int most = 0;
    int opened = 0;
};

struct CountedReading {
    Bytes bytes;
    size_t deliverable;
    MemorySource memory;
};

NamedInput CountedInput(const std::string& name, const Bytes& bytes, OpenCount* count,
                        size_t deliverable = SIZE_MAX)
{
    NamedInput input;
    input.name = name;
    input.size = bytes.size();
    input.open = [bytes, count, deliverable](OpenedInput* opened, std::string*) {
        auto reading = std::make_shared<CountedReading>();
        reading->bytes = bytes;
        reading->deliverable = std::min(deliverable, bytes.size());
        opened->source = MakeMemorySource(&reading->memory, reading->bytes.data(), reading->deliverable);
        opened->source.size = bytes.size();  // claims more than it delivers
        ++count->opened;
        count->most = std::max(count->most, ++count->open);
        opened->close = [reading, count]() { --count->open; };
        return true;
    };
    return input;
}

// A writer that keeps every write: where, how much, and in which order.
struct Write {
    uint64_t offset;
    Bytes bytes;
};

InstallerWriter KeepingWriter(std::vector<Write>* writes)
{
    InstallerWriter writer;
    writer.write = [writes](uint64_t offset, const uint8_t* bytes, size_t n, Failure*) {
        writes->push_back({offset, Bytes(bytes, bytes + n)});
        return true;
    };
    return writer;
}

}  // namespace

// The installer goes out through the writer as parts: placed by their
// offsets they cover it once, byte for byte what the build in memory
// makes; the manifest and its table, whose sizes come last, are the last part.
TEST(InMemory, WriterGetsEveryByteOnceAndTheManifestLast)
{
    const BuildRequest request = SampleRequest();
    Bytes expected;
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildPackage(request, &expected, &built, &failure)) << failure.message;
    std::vector<Write> writes;
    ASSERT_TRUE(BuildPackage(request, KeepingWriter(&writes), &built, &failure)) << failure.message;
    std::vector<Write> placed = writes;
    std::sort(placed.begin(), placed.end(), [](const Write& a, const Write& b) { return a.offset < b.offset; });
    Bytes assembled;
    for (const Write& w : placed) {
        EXPECT_EQ(w.offset, assembled.size());  // no gap, no overlap
        assembled.insert(assembled.end(), w.bytes.begin(), w.bytes.end());
    }
    EXPECT_EQ(assembled, expected);
    MemorySource memory;
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, expected.data(), expected.size()), "s.exe", &view, &failure));
    EXPECT_EQ(writes.back().offset, view.location.manifestOffset);
    EXPECT_EQ(writes.back().bytes.size(), MANIFEST_FIXED_SIZE + 700 + RECORD_SIZE * (view.records.size() + 1));
}

// A build of many inputs opens them one at a time, and closes each, on
// success and when an input is cut short partway: that is a FAULT_FILE
// naming it, and the build in memory gives no installer.
TEST(InMemory, InputsAreOpenedOneAtATimeAndACutShortOneFails)
{
    OpenCount count;
    BuildRequest request = SampleRequest();
    request.media.clear();
    request.mediaNumberBase = 0;
    for (int i = 0; i < 300; ++i)
        request.media.push_back({CountedInput("p" + std::to_string(i) + ".jpg", Noise(5000 + i), &count), ".JPG",
                                 'P', "--media", {}});
    Bytes installer;
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure)) << failure.message;
    EXPECT_EQ(count.opened, 300);
    EXPECT_EQ(count.most, 1);
    EXPECT_EQ(count.open, 0);

    struct Case {
        const char* what;
        Bytes bytes;
        size_t deliverable;
    } cases[] = {
        {"raw, cut short in its last piece", Noise(3 << 20), (3 << 20) - 10},
        {"compressed, cut short", Text(200000), 199000},
        {"raw, cut short in the trial's sample", Noise(300000), 1000},
    };
    for (const Case& c : cases) {
        BuildRequest cut = request;
        cut.media[150].file = CountedInput("cut.bin", c.bytes, &count, c.deliverable);
        installer = {9};
        EXPECT_FALSE(BuildPackage(cut, &installer, &built, &failure)) << c.what;
        EXPECT_EQ(failure.kind, FAULT_FILE) << c.what;
        EXPECT_EQ(failure.message.rfind("cut.bin: changed while it was read", 0), 0u) << failure.message;
        EXPECT_EQ(installer, Bytes{9}) << c.what;
        EXPECT_EQ(count.open, 0) << c.what;
        EXPECT_EQ(count.most, 1) << c.what;
    }
}
