// vmpack's slideshow builds: the picture check, the refusals, and the
// package a slideshow build writes (records, names, kinds, data file).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "build_file.h"
#include "builder.h"
#include "format/naming.h"
#include "open_file.h"
#include "package/package_view.h"
#include "media/picture_check.h"
#include "media/photo_conversion.h"
#include "media/picture_orientation.h"
#include "slideshow/playlist_listing.h"
#include "slideshow_input.h"
#include "slideshow/slideshow_plan.h"
#include "stub_image.h"
#include "temp_folder.h"
#include "test_pictures.h"
#ifdef VM_PHOTO_FIXTURES
#include "photo_fixtures.h"
#endif
#include "slideshow/unusable_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a fixed byte sequence that the tests use as a playable sound. Cut trims it to make heads
// that end part-way through the file.
Bytes Wav()
{
    return {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
            0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0x80, 0x81, 0x82, 0x83};
}

// A fixed byte sequence used as a sound of a second kind. The head checks cut it short to show
// that a track running past the head's end is not refused.
Bytes Midi()
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
}

// Takes the bytes by value, so the caller's copy stays whole. A keep smaller than the size drops
// the tail; a larger keep would pad with zero bytes, which no case here asks for.
Bytes Cut(Bytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

// A built installer read back, its view over the bytes it keeps.
struct BuiltPackage {
    // Declared first, so it is filled before memory is pointed at its buffer. Memory and view read
    // these bytes, so they must not be resized or replaced while the view is in use.
    Bytes bytes;
    MemorySource memory;
    PackageView view;

    // Reads the installer at path into bytes, then parses it through a memory source over that
    // buffer. Returns false if the read fails or the parse gives anything but PACKAGE_OK; the
    // read's error text is dropped.
    bool Open(const std::string& path)
    {
        std::string error;
        return ReadWholeFile(path, &bytes, &error) &&
               ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view) == PACKAGE_OK;
    }
};

void WriteFile(const std::string& path, const Bytes& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A
    // failed open or write is not reported, so a bad path only shows up later as a missing or
    // short file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

TEST(PictureCheck, SoundPicturesAndTheirSizes)
{
    struct Case {
        const char* what;
        Bytes bytes;
        PictureFormat format;
        uint32_t width, height;
    } cases[] = {
        {"PNG", Png(400, 200), PICTURE_PNG, 400, 200},
        {"GIF", Gif(64, 48), PICTURE_GIF, 64, 48},
        {"JPEG", Jpeg(640, 480), PICTURE_JPEG, 640, 480},
        {"JPEG with data after its end", [] { Bytes b = Jpeg(8, 8); b.insert(b.end(), 30, 0); return b; }(),
         PICTURE_JPEG, 8, 8},
        {"BMP, 24 bits", Bmp(3, 2), PICTURE_BMP, 3, 2},
        {"BMP, top-down", Bmp(5, -7, 8), PICTURE_BMP, 5, 7},
        {"BMP, 32 bits with bit fields", Bmp(4, 4, 32, 3), PICTURE_BMP, 4, 4},
        {"TIFF, Intel order", Tiff(30, 20), PICTURE_TIFF, 30, 20},
        {"TIFF, Motorola order", Tiff(30, 20, true), PICTURE_TIFF, 30, 20},
        {"TIFF, directory after the pixels", Tiff(7, 5, false, true), PICTURE_TIFF, 7, 5},
        {"TIFF, LZW", Tiff(7, 5, true, true, 5), PICTURE_TIFF, 7, 5},
    };
    // Every picture in the table must pass with empty problem text and report its format and pixel
    // size. The top-down BMP is written with height -7 yet must read as 7. The JPEG followed by 30
    // zero bytes must still read as 8 x 8.
    for (const Case& c : cases) {
        PictureCheck check = CheckPicture(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(check.problem, "") << c.what;
        EXPECT_EQ(check.format, c.format) << c.what;
        EXPECT_EQ(check.width, c.width) << c.what;
        EXPECT_EQ(check.height, c.height) << c.what;
    }
    // The chunk checksum PNG files carry, against a value every PNG holds.
    EXPECT_EQ(PngCrc(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
}

TEST(PictureCheck, DamagedPicturesAreRefused)
{
    Bytes png = Png(10, 10), gif = Gif(10, 10), jpeg = Jpeg(10, 10), bmp = Bmp(10, 10);
    // tiffLast has its directory after the pixels, so cutting 10 bytes from its end lands inside
    // the directory rather than inside pixel data.
    Bytes tiff = Tiff(10, 10), tiffLast = Tiff(10, 10, false, true);
    // The first directory of Tiff(10, 10) starts at byte 8: its count,
    // then 12 bytes a field (width, height, bits, compression, photometric,
    // strip offsets, ...).
    auto patched = [](Bytes b, size_t at, std::vector<uint8_t> with) {
        // Overwrites bytes from offset at onward in a copy. Offset 4 is the header's
        // first-directory offset and 8 is the directory's field count. 10 + n * 12 starts field n:
        // its tag, then type at +2, count at +4 and value at +8. So 10 + 5 * 12 is the sixth
        // field, the strip offsets.
        std::copy(with.begin(), with.end(), b.begin() + at);
        return b;
    };
    // Five bytes of plain text that match no picture signature, used as a file of no recognised
    // kind.
    Bytes text = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"text", text},
        {"PNG cut in its IDAT chunk", Cut(png, 40)},
        {"PNG without IEND", Cut(png, png.size() - 12)},
        {"PNG with a bad CRC", Png(10, 10, false)},
        {"PNG without pixels", Png(10, 10, true, false)},
        {"PNG of width 0", Png(0, 10)},
        {"PNG signature only", Cut(png, 8)},
        {"GIF without its trailer", Gif(10, 10, false)},
        {"GIF cut in its image", Cut(gif, gif.size() - 4)},
        {"GIF of height 0", Gif(10, 0)},
        {"GIF with code size 0", Gif(10, 10, true, 0)},
        {"JPEG without end marker", Jpeg(10, 10, true, false)},
        {"JPEG data before its frame header", Jpeg(10, 10, false)},
        {"JPEG cut in its frame header", Cut(jpeg, 26)},
        {"JPEG of width 0", Jpeg(0, 10)},
        {"BMP cut in its pixels", Cut(bmp, bmp.size() - 1)},
        {"BMP cut in its header", Cut(bmp, 30)},
        {"BMP of width 0", Bmp(0, 10)},
        {"BMP with 7 bits a pixel", Bmp(4, 4, 7)},
        {"BMP with RLE8 at 24 bits", Bmp(4, 4, 24, 1)},
        {"TIFF header only", Cut(tiff, 8)},
        {"TIFF cut in its header", Cut(tiff, 6)},
        {"TIFF cut in its pixels", Cut(tiff, tiff.size() - 1)},
        {"TIFF cut in its directory", Cut(tiffLast, tiffLast.size() - 10)},
        {"TIFF directory past the end", patched(tiff, 4, {0xF0, 0xFF, 0xFF, 0xFF})},
        {"TIFF directory inside its header", patched(tiff, 4, {4, 0, 0, 0})},
        {"TIFF empty directory", patched(tiff, 8, {0, 0})},
        {"TIFF directory of 65535 fields", patched(tiff, 8, {0xFF, 0xFF})},
        {"TIFF of width 0", Tiff(0, 10)},
        {"TIFF without a width", patched(tiff, 10, {0x10, 0x01})},
        {"TIFF width given twice over", patched(tiff, 10 + 4, {2, 0, 0, 0})},
        {"TIFF width as text", patched(tiff, 10 + 2, {2, 0})},
        {"TIFF compressed in no way Windows decodes", Tiff(10, 10, false, false, 34712)},
        {"TIFF without strip offsets", patched(tiff, 10 + 5 * 12, {0x10, 0x01})},
        {"TIFF strip offsets past the end", patched(tiff, 10 + 5 * 12 + 8, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"TIFF with two strip offsets and one length", patched(tiff, 10 + 5 * 12 + 4, {2, 0, 0, 0})},
    };
    // Only that some problem text is set is checked, not its wording. "PNG without IEND" cuts
    // exactly 12 bytes, the IEND chunk with its 4-byte length, 4-byte name and 4-byte CRC and no
    // data.
    for (const Case& c : cases) {
        PictureCheck check = CheckPicture(c.bytes.data(), c.bytes.size());
        EXPECT_NE(check.problem, "") << c.what;
    }
}

// The studio checks a dropped file from its head: what the head holds is
// checked as the build checks it, what lies past it is left to the build,
// and a file too large to pack is refused by its size alone.
TEST(PictureCheck, AHeadIsCheckedAsFarAsItGoes)
{
    // png at 400 x 200 serves as a whole-file head. bmp at 100 x 100 is large enough that a
    // 200-byte head stops inside its pixels, so only the file size can show whether the pixels
    // fit.
    const Bytes png = Png(400, 200), jpeg = Jpeg(10, 10), bmp = Bmp(100, 100);
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    struct Case {
        const char* what;
        const char* name;
        bool picture;
        Bytes head;
        // Size of the whole file, which may exceed the head. When the two are equal the head is
        // the whole file and gets the full check: the PNG cut to 40 bytes passes with fileSize
        // 100000 but is refused with fileSize 40.
        uint64_t fileSize;
        const char* refusal;  // the start of the message; nullptr: accepted
    } cases[] = {
        {"PNG cut in its IDAT chunk at the head's end", "a.png", true, Cut(png, 40), 100000, nullptr},
        {"PNG whose head holds a bad CRC", "a.png", true, Png(10, 10, false), 100000, "a.png: cannot be decoded as a PNG"},
        {"PNG too large in pixels", "a.png", true, Cut(Png(40000, 10), 40), 100000, "a.png: it is 40000 x 10 pixels"},
        {"GIF cut in its image", "a.gif", true, Cut(Gif(10, 10), 30), 100000, nullptr},
        {"JPEG before its end marker", "a.jpg", true, Jpeg(10, 10, true, false), 100000, nullptr},
        {"JPEG head that ends before its frame header", "a.jpg", true, Cut(jpeg, 4), 100000, nullptr},
        {"BMP whose pixels fit the file", "a.bmp", true, Cut(bmp, 200), bmp.size(), nullptr},
        {"BMP whose pixels pass the file's end", "a.bmp", true, Cut(bmp, 200), bmp.size() - 1,
         "a.bmp: cannot be decoded as a BMP picture: its pixel data runs past"},
        {"text named as a picture", "a.png", true, text, 100000, "a.png: cannot be decoded as a PNG picture: its content is not"},
        {"WAV cut in its fmt chunk at the head's end", "a.wav", false, Cut(Wav(), 30), 100000, nullptr},
        {"MIDI whose track passes the head", "a.mid", false, Cut(Midi(), 16), 100000, nullptr},
        {"text named as a sound", "a.wav", false, text, 100000, "a.wav: not a sound the slideshow plays"},
        {"picture too large to pack", "huge.png", true, png, (uint64_t(1) << 31) + 100,
         "huge.png: is 2147483748 bytes, more than the 2147483647 it can be here; nothing of it was read"},
        {"sound too large to pack", "huge.wav", false, Wav(), uint64_t(1) << 32,
         "huge.wav: is 4294967296 bytes, more than the 2147483647 it can be here; nothing of it was read"},
        {"too large, and no picture by its name", "huge.txt", true, png, uint64_t(1) << 32,
         "huge.txt: not a picture the slideshow shows"},
        {"a whole file gets the whole check", "a.png", true, Cut(png, 40), 40, "a.png: cannot be decoded as a PNG"},
        {"an empty picture", "a.png", true, {}, 0, "a.png: is empty"},
        {"an empty sound", "a.wav", false, {}, 0, "a.wav: is empty"},
        {"an empty file of no kind shown", "a.xmp", true, {}, 0, "a.xmp: not a picture the slideshow shows"},
        {"TIFF whose directory lies past the head", "a.tif", true, Cut(Tiff(100, 100, false, true), 64),
         Tiff(100, 100, false, true).size(), nullptr},
        {"TIFF whose strip passes the file's end", "a.tif", true, Cut(Tiff(100, 100), 200),
         Tiff(100, 100).size() - 1, "a.tif: cannot be decoded as a TIFF picture: its pixel data runs past"},
        {"TIFF too large in pixels", "a.tiff", true, Cut(Tiff(40000, 10, true), 200), 400200,
         "a.tiff: it is 40000 x 10 pixels"},
    };
    // The size limit is checked from fileSize before the head is read: (1 << 31) + 100 =
    // 2147483748 exceeds 2147483647 by 101. A name of no picture kind is refused first, so
    // "huge.txt" gets the kind message, not the size one.
    for (const Case& c : cases) {
        Failure failure;
        bool accepted = CheckSlideshowFileHead(c.name, c.picture, c.head.data(), c.head.size(), c.fileSize, &failure);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(accepted) << c.what << ": " << failure.message;
            continue;
        }
        EXPECT_FALSE(accepted) << c.what;
        // rfind with position 0 returns 0 only when the message starts with the refusal text, so
        // the message may continue past the expected piece.
        EXPECT_EQ(failure.message.rfind(c.refusal, 0), 0u) << c.what << ": " << failure.message;
        // Refusals by size alone, whose text says "nothing of it was read", must be FAULT_FILE;
        // every other refusal in the table must be FAULT_REQUEST.
        EXPECT_EQ(failure.kind, std::string(c.refusal).find("nothing of it was read") != std::string::npos ? FAULT_FILE
                                                                                                           : FAULT_REQUEST)
            << c.what;
    }
}

// Every unusable file falls in the group that says what to do about it.
// A build with the photo libraries makes HEIC, WebP and AVIF photos JPEGs,
// so only a damaged one is unusable there; a build without them (the
// studio, vmpack.exe) refuses every one by its kind, never half-converts.
TEST(UnusableFiles, EachFileFallsInItsGroup)
{
    // The mp3 bytes are content the classifier takes for a sound kind other than its .wav name
    // says, which the table expects as UNUSABLE_MISNAMED.
    const Bytes png = Png(4, 4), wav = Wav(), text = {'h', 'e', 'l', 'l', 'o'};
    const Bytes mp3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    // With photo conversion built, HEIC, WebP and AVIF rows expect damaged or empty; without it, a
    // reason for the kind. This lets one table hold for both builds.
    const bool converts = PhotoConversionBuilt();
    struct Case {
        const char* name;
        bool picture;
        Bytes bytes;
        uint64_t fileSize;  // 0: the bytes' own size
        int reason;         // -1: usable
    } cases[] = {
        {"a.png", true, png, 0, -1},
        {"b.tiff", true, Tiff(4, 4), 0, -1},
        {"c.wav", false, wav, 0, -1},
        {"IMG_1.HEIC", true, text, 0, converts ? UNUSABLE_DAMAGED : UNUSABLE_HEIC},
        {"d.webp", true, text, 0, converts ? UNUSABLE_DAMAGED : UNUSABLE_WEBP},
        {"e.CR2", true, text, 0, UNUSABLE_RAW},
        {"f.avif", true, text, 0, converts ? UNUSABLE_DAMAGED : UNUSABLE_OTHER_PICTURE_KIND},
        {"g.heic", true, {}, 0, converts ? UNUSABLE_EMPTY : UNUSABLE_HEIC},
#ifdef VM_PHOTO_FIXTURES
        {"IMG_2.HEIC", true, QuartersHeic(16, 8, 6), 0, -1},
        {"h.webp", true, QuartersWebpWithAlpha(16, 8), 0, -1},
        {"i.avif", true, QuartersAvif(16, 8), 0, -1},
        {"j.webp", true, QuartersAvif(16, 8), 0, UNUSABLE_DAMAGED},
#endif
        {"clip.mp4", true, text, 0, UNUSABLE_VIDEO},
        {"clip.MOV", false, text, 0, UNUSABLE_VIDEO},
        {"IMG_1.xmp", true, text, 0, UNUSABLE_PHOTO_SETTINGS},
        {"song.flac", false, text, 0, UNUSABLE_OTHER_SOUND_KIND},
        {"song.OGG", false, text, 0, UNUSABLE_OTHER_SOUND_KIND},
        {"notes.txt", true, text, 0, UNUSABLE_NOT_A_PICTURE},
        {"a.png", false, png, 0, UNUSABLE_NOT_A_SOUND},
        {"empty.jpg", true, {}, 0, UNUSABLE_EMPTY},
        {"empty.wav", false, {}, 0, UNUSABLE_EMPTY},
        {"song.wav", false, mp3, 0, UNUSABLE_MISNAMED},
        {"cut.png", true, Cut(png, 30), 0, UNUSABLE_DAMAGED},
        {"text.wav", false, text, 0, UNUSABLE_DAMAGED},
        {"wide.jpg", true, Jpeg(17000, 4000), 0, UNUSABLE_TOO_LARGE},
        {"huge.png", true, png, uint64_t(1) << 31, UNUSABLE_TOO_LARGE},
    };
    // A fileSize of 0 in a row stands for the bytes' own size. So only huge.png, at 1 << 31 =
    // 2147483648, is too large by size. wide.jpg is too large by pixels: 17000 x 4000 =
    // 68,000,000.
    for (const Case& c : cases) {
        UnusableFile unusable;
        bool usable = ClassifySlideshowFileHead(c.name, c.picture, c.bytes.data(), c.bytes.size(),
                                                c.fileSize != 0 ? c.fileSize : c.bytes.size(), &unusable);
        EXPECT_EQ(usable, c.reason < 0) << c.name << ": " << unusable.message;
        if (c.reason < 0)
            continue;
        // For an unusable file, the reason, the name as given and a message starting "name: " are
        // all checked. Grouping relies on these to list a file by name or by message.
        EXPECT_EQ(unusable.reason, c.reason) << c.name << ": " << unusable.message;
        EXPECT_EQ(unusable.name, c.name);
        EXPECT_EQ(unusable.message.rfind(std::string(c.name) + ": ", 0), 0u) << unusable.message;
    }
    // The return value is not checked here; the row above already did. This only looks for the
    // rename hint in the misnamed message.
    UnusableFile misnamed;
    ClassifySlideshowFileHead("song.wav", false, mp3.data(), mp3.size(), mp3.size(), &misnamed);
    EXPECT_NE(misnamed.message.find("rename it to .mp3"), std::string::npos) << misnamed.message;
}

// One group for each reason, in a fixed order, its caption counting its
// files in plain words; each group names at most the files asked for.
TEST(UnusableFiles, GroupsAreCaptionedAndBounded)
{
    // 1236 HEIC files against a limit of 3 names a group: the group lists IMG_0 to IMG_2 and
    // counts 1236 - 3 = 1233 more. Captions and the more line write counts with thousands commas.
    std::vector<UnusableFile> files;
    for (int i = 0; i < 1236; ++i)
        files.push_back({"IMG_" + std::to_string(i) + ".HEIC", UNUSABLE_HEIC, "IMG: not a picture"});
    files.push_back({"cut.png", UNUSABLE_DAMAGED, "cut.png: cannot be decoded as a PNG picture: it ends inside"});
    files.push_back({"2019", SKIPPED_SUB_FOLDER, ""});
    files.push_back({"clip.mp4", UNUSABLE_VIDEO, "clip.mp4: not a picture"});
    // Groups come back in a fixed order by reason, not input order. The input is HEIC, damaged,
    // sub-folder, video; the output is HEIC, video, damaged, sub-folder.
    std::vector<UnusableGroup> groups = GroupUnusable(files, 3);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0].caption, "1,236 HEIC photos: Windows shows HEIC only with an extra codec; save them as JPEG");
    EXPECT_EQ(groups[0].files, (std::vector<std::string>{"IMG_0.HEIC", "IMG_1.HEIC", "IMG_2.HEIC"}));
    EXPECT_EQ(groups[0].more, 1233u);
    EXPECT_EQ(MoreLine(groups[0].more), "and 1,233 more");
    EXPECT_EQ(groups[1].caption, "1 video: the slideshow shows pictures and plays sounds, not videos; leave it out");
    // A damaged file's line says what is wrong with it.
    EXPECT_EQ(groups[2].reason, UNUSABLE_DAMAGED);
    // files[1236] is the cut.png entry. Its group lists the file's whole message rather than its
    // name, so the line says what is wrong.
    EXPECT_EQ(groups[2].files, (std::vector<std::string>{files[1236].message}));
    EXPECT_EQ(groups[3].caption, "1 sub-folder was not opened: add it on its own to include its files");
    EXPECT_EQ(groups[3].more, 0u);
    // An unreadable file refuses the build; the skipped kinds (sub-folder, hidden, repeated) are
    // only reported.
    EXPECT_TRUE(RefusesBuild(UNUSABLE_UNREADABLE));
    EXPECT_FALSE(RefusesBuild(SKIPPED_SUB_FOLDER));
    EXPECT_FALSE(RefusesBuild(SKIPPED_HIDDEN));
    EXPECT_FALSE(RefusesBuild(SKIPPED_REPEATED));
    EXPECT_EQ(UnusableCaption(SKIPPED_HIDDEN, 2),
              "2 hidden or system files were skipped (Thumbs.db, desktop.ini, names that start with \".\")");
}

TEST(PictureCheck, FormatByExtension)
{
    struct Case {
        const char* name;
        PictureFormat format;
    } cases[] = {
        {"a.png", PICTURE_PNG}, {"b.JPG", PICTURE_JPEG}, {"c.jpeg", PICTURE_JPEG}, {"d.Gif", PICTURE_GIF},
        {"e.bmp", PICTURE_BMP}, {"f.dib", PICTURE_BMP}, {"g.tiff", PICTURE_TIFF}, {"g.TIF", PICTURE_TIFF}, {"h", PICTURE_UNKNOWN},
        {"dir.png/i", PICTURE_UNKNOWN},
    };
    // The format comes from the extension of the last path component, in any letter case. So
    // "dir.png/i" and the bare "h" are unknown, and ".dib" counts as BMP.
    for (const Case& c : cases)
        EXPECT_EQ(PictureFormatOfName(c.name), c.format) << c.name;
}

namespace {

// A folder with a stub, the slideshow saver and the uninstaller beside it,
// and folders of pictures and sounds.
struct SlideFolder {
    // A fresh temporary folder. Every path handed to Options is appended to it, so those paths
    // must start with "/".
    std::string dir;

    SlideFolder()
    {
        // The saver and uninstaller are written under win/ next to the stub, because the build
        // looks for them beside the stub. The refusal test moves the stub path away to show the
        // failure.
        dir = MakeTempFolder("vmpack-slides");
        StubLayout layout;
        layout.fileSize = 0x600;
        mkdir((dir + "/win").c_str(), 0755);
        WriteFile(dir + "/win/vminst.exe", MakeStubImage(layout));
        // SLIDESHOW_SAVER_FILE_NAME and STUB_UNINSTALLER_FILE_NAME are pasted onto string
        // literals, so they must be string literals themselves. Their contents are filler; the
        // tests check only where they came from.
        WriteFile(dir + "/win/" SLIDESHOW_SAVER_FILE_NAME, Bytes(3000, 0x5A));
        WriteFile(dir + "/win/" STUB_UNINSTALLER_FILE_NAME, Bytes(2000, 0x90));
        for (const char* folder : {"/pictures", "/sounds", "/empty", "/hidden", "/bad", "/many", "/other",
                                   "/nested", "/nested/inner", "/explorer", "/explorer/sub", "/huge", "/noise"})
            mkdir((dir + folder).c_str(), 0755);
        WriteFile(dir + "/pictures/b.jpg", Jpeg(640, 480));
        WriteFile(dir + "/pictures/a.png", Png(400, 200));
        WriteFile(dir + "/pictures/c.GIF", Gif(64, 48));
        WriteFile(dir + "/pictures/d.tiff", Tiff(32, 24, true, true));
        // A name starting with a dot is skipped as hidden, so /pictures yields four pictures.
        WriteFile(dir + "/pictures/.thumbs", Bytes(10, 1));
        WriteFile(dir + "/sounds/tune.wav", Wav());
        WriteFile(dir + "/sounds/intro.mid", Midi());
        // Pairs a usable sound with a text file, so a sound build over /noise is refused by
        // readme.txt alone.
        WriteFile(dir + "/noise/tune.wav", Wav());
        WriteFile(dir + "/noise/readme.txt", Bytes(10, 'x'));
        WriteFile(dir + "/nested/inner/a.png", Png(4, 4));
        // What Windows and a Mac leave in a photo folder, mixed case, and
        // names whose byte order is not Explorer's.
        for (const char* name : {"Thumbs.db", "desktop.ini", "ehthumbs.db", ".DS_Store"})
            WriteFile(dir + "/explorer/" + name, Bytes(64, 0));
        // In byte order these names sort "Photo 1", "Photo 10", "apple", "photo 2", "Été". The
        // expected Explorer order, apple, Été, Photo 1, photo 2, Photo 10, ignores case and
        // compares numbers by value.
        for (const char* name : {"Photo 10.png", "photo 2.png", "Été.png", "apple.png", "Photo 1.png"})
            WriteFile(dir + "/explorer/" + name, Png(2, 2));
        WriteFile(dir + "/explorer/sub/x.png", Png(2, 2));
        // wide.jpg's 68,000,000 pixels pass the 67,108,864 limit quoted in the refusals; fits.jpg,
        // at 16000 x 4000 = 64,000,000, stays within it.
        WriteFile(dir + "/huge/wide.jpg", Jpeg(17000, 4000));
        WriteFile(dir + "/huge/fits.jpg", Jpeg(16000, 4000));
        WriteFile(dir + "/hidden/.only", Png(1, 1));
        WriteFile(dir + "/bad/cut.png", Cut(Png(10, 10), 40));
        WriteFile(dir + "/other/notes.txt", Bytes(10, 'x'));
        // Twelve BMPs, p10 to p21, for the media-number range. Base 9989 would need numbers up to
        // 10000; base 9988 ends at 9999.
        for (int i = 0; i < 12; ++i)
            WriteFile(dir + "/many/p" + std::to_string(10 + i) + ".bmp", Bmp(2, 2));
    }

    // Output always goes to out/setup.exe under dir. Each picture and sound path gets dir
    // prepended.
    BuildOptions Options(const std::vector<std::string>& pictures, const std::vector<std::string>& sounds = {})
    {
        BuildOptions o;
        o.stubPath = dir + "/win/vminst.exe";
        o.outputPath = dir + "/out/setup.exe";
        o.name = "Slides";
        for (const std::string& p : pictures)
            o.picturePaths.push_back(dir + p);
        for (const std::string& s : sounds)
            o.soundPaths.push_back(dir + s);
        o.level = ENCODE_FAST;
        return o;
    }
};

}  // namespace

TEST(SlideshowBuild, Refusals)
{
    SlideFolder f;
    struct Case {
        const char* what;
        BuildOptions options;
        int status;
        const char* said;  // a piece of the message
    } cases[] = {
        {"an empty folder", f.Options({"/empty"}), EXIT_USAGE, "holds no picture"},
        {"a folder of hidden files only", f.Options({"/hidden"}), EXIT_USAGE, "holds no picture"},
        {"an empty sound folder", f.Options({"/pictures"}, {"/empty"}), EXIT_USAGE, "holds no sound"},
        {"a picture that cannot be decoded", f.Options({"/bad"}), EXIT_USAGE, "cannot be decoded as a PNG"},
        {"a file that is no picture", f.Options({"/other"}), EXIT_USAGE, "not a picture the slideshow shows"},
        {"a folder of sub-folders only", f.Options({"/nested"}), EXIT_USAGE, "and so are sub-folders"},
        {"a picture larger than the saver shows", f.Options({"/huge/wide.jpg"}), EXIT_USAGE,
         "wide.jpg: it is 17000 x 4000 pixels, larger than the slideshow shows: at most 32768 pixels a side and "
         "67108864 pixels (64 megapixels) in all"},
        {"a file that is no sound", f.Options({"/pictures"}, {"/noise"}), EXIT_USAGE,
         "readme.txt: not a sound the slideshow plays: its name does not end in the extension of a sound the "
         "slideshow plays; it plays WAV (.wav), MP3 (.mp3), MIDI (.mid, .midi), WMA (.wma) or AIFF (.aif, .aiff, "
         ".aifc)"},
        {"a picture as a sound", f.Options({"/pictures"}, {"/pictures/a.png"}), EXIT_USAGE,
         "a.png: not a sound the slideshow plays"},
        {"a missing folder", f.Options({"/nowhere"}), EXIT_DAMAGED, "nowhere"},
        {"with --saver", [&] { BuildOptions o = f.Options({"/pictures"}); o.screenSaverPath = "x.scr"; return o; }(),
         EXIT_USAGE, "--saver cannot be given with --pictures"},
        {"with --data", [&] { BuildOptions o = f.Options({"/pictures"}); o.dataPath = "x.dat"; return o; }(),
         EXIT_USAGE, "--data cannot be given"},
        {"with --media", [&] { BuildOptions o = f.Options({"/pictures"}); o.media.push_back({"m.wav", ".WAV", '_', ""});
                               return o; }(), EXIT_USAGE, "--media cannot be given"},
        {"numbers past 9999", [&] { BuildOptions o = f.Options({"/many"}); o.mediaNumberBase = 9989; return o; }(),
         EXIT_USAGE, "would reach 10000"},
        {"no saver beside the stub", [&] { BuildOptions o = f.Options({"/pictures"}); o.stubPath = f.dir + "/stub.exe";
                                           return o; }(), EXIT_DAMAGED, "not beside the stub"},
    };
    // Shared by every case and the final build; only the return value, exit status and message are
    // checked, never its contents.
    SlideshowLeftOut leftOut;
    for (Case& c : cases) {
        Failure failure;
        // A missing folder and a saver not beside the stub map to EXIT_DAMAGED; every other
        // refusal maps to EXIT_USAGE.
        ASSERT_FALSE(PrepareSlideshow(&c.options, &leftOut, &failure)) << c.what;
        EXPECT_EQ(ExitStatusOf(failure.kind), c.status) << c.what << ": " << failure.message;
        EXPECT_NE(failure.message.find(c.said), std::string::npos) << c.what << ": " << failure.message;
    }
    // The last number that still fits.
    BuildOptions fits = f.Options({"/many"});
    // 9988 + 12 - 1 = 9999, the last four-digit number, so this build passes where 9989 fails.
    fits.mediaNumberBase = 9988;
    Failure failure;
    EXPECT_TRUE(PrepareSlideshow(&fits, &leftOut, &failure)) << failure.message;
}

TEST(SlideshowBuild, PackagesSaverPlaylistPicturesAndSounds)
{
    SlideFolder f;
    BuildOptions options = f.Options({"/pictures"}, {"/sounds"});
    // With base 7, the four pictures take 7 to 10 in name order. The two sounds continue at 11 and
    // 12, with intro.mid sorted before tune.wav.
    options.mediaNumberBase = 7;
    options.slideshow.seconds = 9;
    options.slideshow.fade = false;
    Failure failure;
    SlideshowLeftOut leftOut;
    ASSERT_TRUE(PrepareSlideshow(&options, &leftOut, &failure)) << failure.message;
    std::vector<BuiltRecord> built;
    ASSERT_TRUE(BuildInstaller(options, &built, &failure)) << failure.message;
    BuiltPackage package;
    ASSERT_TRUE(package.Open(options.outputPath));
    const PackageView& view = package.view;
    struct Expected {
        const char* name;
        uint8_t kind;
        bool played;
    } expected[] = {
        {"Slides.scr", ' ', true}, {"Slides.dat", ' ', true}, {"UNINSTAL.EXE", ' ', true},
        {"FILE0007.PNG", 'P', false}, {"FILE0008.JPG", 'P', false}, {"FILE0009.GIF", 'P', false},
        {"FILE0010.TIF", 'P', false}, {"JUK_0011.MID", '_', true}, {"JUK_0012.WAV", '_', true},
    };
    // The first three records are the saver, data file and uninstaller, with kind ' '. Pictures
    // carry 'P' and FILE names; sounds carry '_' and JUK_ names.
    ASSERT_EQ(view.records.size(), sizeof expected / sizeof expected[0]);
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        EXPECT_EQ(RecordFileNameOf(view, i), expected[i].name);
        EXPECT_EQ(view.records[i].kindMarker, expected[i].kind) << expected[i].name;
        // Whether a record is played media is checked only from RECORD_FIRST_MEDIA on.
        if (i >= RECORD_FIRST_MEDIA) {
            EXPECT_EQ(IsPlayedMedia(&view.records[i]), expected[i].played) << expected[i].name;
        }
    }
    // built[0] and built[2] come from the files beside the stub. The data file between them is
    // generated, so its text is checked instead of a source.
    EXPECT_EQ(built[0].source, f.dir + "/win/" SLIDESHOW_SAVER_FILE_NAME);
    EXPECT_EQ(built[2].source, f.dir + "/win/" STUB_UNINSTALLER_FILE_NAME);
    // Each title is the picture's file name without its extension (a, b, c, d), and every line
    // ends in CRLF.
    const char* data = "[slideshow]\r\nseconds=9\r\nfade=no\r\nsound=yes\r\nrandom=no\r\n"
                       "portrait=fill\r\nscreens=each\r\ncaption=none\r\nmotion=none\r\n"
                       "title.FILE0007.PNG=a\r\ntitle.FILE0008.JPG=b\r\ntitle.FILE0009.GIF=c\r\ntitle.FILE0010.TIF=d\r\n"
                       "[pictures]\r\nFILE0007.PNG\r\nFILE0008.JPG\r\nFILE0009.GIF\r\nFILE0010.TIF\r\n"
                       "[sounds]\r\nJUK_0011.MID\r\nJUK_0012.WAV\r\n";
    EXPECT_EQ(options.generatedData, data);

    std::vector<std::string> names;
    for (uint32_t i = 0; i < view.records.size(); ++i)
        names.push_back(RecordFileNameOf(view, i));
    // Dropping the last name, JUK_0012.WAV, makes the listing mark that sound "(not in the
    // package)".
    names.pop_back();  // a sound the package lost
    std::vector<std::string> listing = PlaylistListing(data, "Slides.dat", names);
    std::vector<std::string> wanted = {
        "playlist:       4 pictures, 2 sounds; 9 seconds a picture, fade no, sound yes, portrait fill, screens each, order sequence, caption none, motion none",
        "  picture  FILE0007.PNG", "  picture  FILE0008.JPG", "  picture  FILE0009.GIF", "  picture  FILE0010.TIF",
        "  sound    JUK_0011.MID", "  sound    JUK_0012.WAV  (not in the package)"};
    EXPECT_EQ(listing, wanted);
    // A data file holding none of the slideshow sections gives no listing lines.
    EXPECT_TRUE(PlaylistListing("stars=120\r\n", "Aurora.dat", names).empty());
}

TEST(SlideshowBuild, FoldersAsExplorerShowsThem)
{
    SlideFolder f;
    // Its five-letter extension must still end up as an 8.3 name.
    WriteFile(f.dir + "/pictures/long.jpeg", Jpeg(8, 8));
    // A folder, then a file in it again, then the picture at the largest size shown.
    BuildOptions options = f.Options({"/explorer", "/explorer/apple.png", "/pictures/long.jpeg", "/huge/fits.jpg"});
    SlideshowLeftOut leftOut;
    Failure failure;
    ASSERT_TRUE(PrepareSlideshow(&options, &leftOut, &failure)) << failure.message;
    std::vector<std::string> sources;
    // plannedMedia holds full source paths; cutting off dir leaves the relative order to compare.
    for (const MediaBytes& m : options.plannedMedia)
        sources.push_back(m.file.name.substr(f.dir.size()));
    // The file given again is packed once.
    std::vector<std::string> order = {"/explorer/apple.png", "/explorer/Été.png", "/explorer/Photo 1.png",
                                      "/explorer/photo 2.png", "/explorer/Photo 10.png", "/pictures/long.jpeg",
                                      "/huge/fits.jpg"};
    // apple.png is given twice, once through the folder and once alone, yet it is planned once, at
    // its place in the folder.
    EXPECT_EQ(sources, order);
    std::vector<std::string> said;
    for (const UnusableFile& file : leftOut.files)
        said.push_back(std::to_string(file.reason) + " " + file.name.substr(f.dir.size()) + " " + file.message);
    std::vector<std::string> skipped = {
        std::to_string(SKIPPED_SUB_FOLDER) + " /explorer/sub ",
        std::to_string(SKIPPED_HIDDEN) + " /explorer/.DS_Store ",
        std::to_string(SKIPPED_HIDDEN) + " /explorer/desktop.ini ",
        std::to_string(SKIPPED_HIDDEN) + " /explorer/ehthumbs.db ",
        std::to_string(SKIPPED_HIDDEN) + " /explorer/Thumbs.db ",
        std::to_string(SKIPPED_REPEATED) + " /explorer/apple.png warning: " + f.dir +
            "/explorer/apple.png is the same file as " + f.dir + "/explorer/apple.png; it is packed once"};
    // The sub-folder comes first, then the hidden names in the order shown, then the repeat as a
    // warning naming both paths.
    EXPECT_EQ(said, skipped);
    // None of these left-out reasons refuse the build.
    EXPECT_FALSE(leftOut.refused);
    // Every media file keeps an 8.3 name: .jpeg installs as .JPG.
    EXPECT_NE(options.generatedData.find("FILE0007.JPG\r\n"), std::string::npos) << options.generatedData;
}

// From the folders to the installer, each folder is listed once: the
// build packs the inputs the plan checked, and the size check takes the
// sizes the listing found.
TEST(SlideshowBuild, EachFolderIsListedOnce)
{
    SlideFolder f;
    // Runs once without fit and, only when conversion is built, once more with a fit of 4096 x
    // 4096, larger than every picture.
    for (bool fit : {false, true}) {
        if (fit && !PhotoConversionBuilt())
            continue;
        BuildOptions options = f.Options({"/pictures", "/explorer"}, {"/sounds"});
        if (fit)  // larger than every picture: the inputs are counted after the plan, none shrunk
            options.fit = {4096, 4096};
        std::map<std::string, int> listed;
        // Wraps ListSlideshowFiles and counts calls per path relative to dir, so a second listing
        // of any folder shows as 2.
        SlideshowLister counting = [&](const std::string& path, FolderListing* listing, Failure* failure) {
            ++listed[path.substr(f.dir.size())];
            return ListSlideshowFiles(path, listing, failure);
        };
        SlideshowLeftOut leftOut;
        Failure failure;
        ASSERT_TRUE(PrepareSlideshow(&options, &leftOut, &failure, counting)) << failure.message;
        std::vector<BuiltRecord> built;
        ASSERT_TRUE(BuildInstaller(options, &built, &failure)) << failure.message;
        EXPECT_EQ(listed, (std::map<std::string, int>{{"/explorer", 1}, {"/pictures", 1}, {"/sounds", 1}}))
            << (fit ? "with --fit" : "without --fit");
        // Records: the saver, data file and uninstaller, then 4 + 5 pictures and 2 sounds.
        EXPECT_EQ(built.size(), 3u + 4 + 5 + 2);
    }
}

TEST(SlideshowBuild, ListShowsEachPicturesOrientation)
{
    SlideFolder f;
    // A phone's photo: an Exif APP1 (little-endian) recording orientation 6.
    Bytes turned = Jpeg(8, 4);
    Bytes exif = {0xFF, 0xE1, 0, 36, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                  1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Inserted at byte 2, right after the JPEG's start marker, so it is the first segment a reader
    // meets.
    turned.insert(turned.begin() + 2, exif.begin(), exif.end());
    WriteFile(f.dir + "/pictures/turned.jpg", turned);
    // Its Exif after a colour profile of 64 KiB: passed over by seeking
    // when the record is stored, taken as it is decoded when compressed.
    WriteFile(f.dir + "/pictures/x-profiled.jpg",
              JpegWithSegments(8, 4, {LargestProfileSegment(), ExifOrientationSegment(8)}));
    // Stored and compressed builds must report the same orientations.
    for (bool store : {false, true}) {
        BuildOptions options = f.Options({"/pictures"});
        options.storeRaw = store;
        SlideshowLeftOut leftOut;
        Failure failure;
        ASSERT_TRUE(PrepareSlideshow(&options, &leftOut, &failure)) << failure.message;
        std::vector<BuiltRecord> built;
        ASSERT_TRUE(BuildInstaller(options, &built, &failure)) << failure.message;
        BuiltPackage package;
        ASSERT_TRUE(package.Open(options.outputPath));
        const PackageView& view = package.view;
        std::vector<int> orientations;
        // turned.jpg and x-profiled.jpg sort last, so they are records 7 and 8.
        for (uint32_t i = 0; i < view.records.size(); ++i)
            orientations.push_back(PictureRecordOrientation(view, i));
        // The saver, data file and uninstaller are no pictures; then
        // a.png, b.jpg, c.GIF, d.tiff, turned.jpg, x-profiled.jpg.
        EXPECT_EQ(orientations, (std::vector<int>{0, 0, 0, 1, 1, 1, 1, 6, 8})) << (store ? "stored" : "compressed");
        // unpackedSize is nonzero only for compressed records, which shows which path each build
        // took for the two photos.
        EXPECT_EQ(view.records[7].unpackedSize != 0, !store);
        EXPECT_EQ(view.records[8].unpackedSize != 0, !store);
    }
}

// The search for a JPEG's end, piece by piece as a build reads it, finds
// the marker wherever the pieces split it, and only from where the coded
// data starts (a thumbnail's end before it does not count).
TEST(PictureCheck, AJpegsEndIsFoundAcrossPieces)
{
    struct Case {
        Bytes bytes;
        uint64_t from;
        bool found;
    } cases[] = {
        {{1, 2, 3, 0xFF, 0xD9}, 1, true},
        {{0xFF, 0xD9, 3, 4, 5, 6}, 2, false},
        {{0xFF, 0xD9, 3, 4, 0xFF, 0xD9}, 2, true},
        {{1, 2, 3, 0xFF, 0xD8, 0xD9}, 1, false},
        {{1, 0xFF, 0xD9}, 2, false},
    };
    // Each byte string is fed in two pieces at every split from 0 to its size, so a marker split
    // between the calls must still be found. {1, 0xFF, 0xD9} from 2 fails because the marker
    // starts at 1. The 0xD8 case fails because its 0xD9 has no 0xFF just before it.
    for (const Case& c : cases)
        for (size_t split = 0; split <= c.bytes.size(); ++split) {
            // The same search object keeps its state between the two calls.
            JpegEndSearch search;
            search.from = c.from;
            SearchJpegEnd(&search, c.bytes.data(), split);
            SearchJpegEnd(&search, c.bytes.data() + split, c.bytes.size() - split);
            EXPECT_EQ(search.found, c.found) << "split at " << split << ", from " << c.from;
        }
}

TEST(PictureCheck, DamagedChunkNamesAreEscaped)
{
    Bytes png = Png(10, 10, false);
    // 8 signature bytes, then 25 for IHDR (4 length, 4 name, 13 data, 4 CRC), then IDAT's 4-byte
    // length: index 37. The byte 0xBA is not printable, so the problem text escapes it as \xBA.
    png[8 + 25 + 4] = 0xBA;  // the IDAT chunk's first name byte
    PictureCheck check = CheckPicture(png.data(), png.size());
    EXPECT_EQ(check.problem, "the \\xBADAT chunk fails its CRC check");
}

TEST(SlideshowBuild, IniSection)
{
    SlideFolder f;
    std::string ini = f.dir + "/build.ini";
    // Paths in the manifest are resolved against its folder. The repeated sounds key appends in
    // order, and fade accepts "off" as false.
    std::ofstream(ini) << "[package]\nstub = win/vminst.exe\noutput = out.exe\nname = Slides\n"
                          "[slideshow]\npictures = pictures\nsounds = sounds/tune.wav\nsounds = sounds/intro.mid\n"
                          "seconds = 12\nfade = off\nrandom = yes\nsound = no\n";
    BuildOptions options;
    Failure failure;
    ASSERT_TRUE(LoadBuildManifest(ini, &options, &failure)) << failure.message;
    EXPECT_EQ(options.picturePaths, std::vector<std::string>{f.dir + "/pictures"});
    EXPECT_EQ(options.soundPaths, (std::vector<std::string>{f.dir + "/sounds/tune.wav", f.dir + "/sounds/intro.mid"}));
    EXPECT_EQ(options.slideshow.seconds, 12u);
    EXPECT_FALSE(options.slideshow.fade);
    EXPECT_FALSE(options.slideshow.sound);
    EXPECT_TRUE(options.slideshow.randomOrder);
    struct Case {
        const char* line;
        const char* said;
    } refused[] = {
        {"seconds = 0", "seconds must be a whole number of seconds from 1 to 3600"},
        {"seconds = 2.5", "seconds must be a whole number of seconds from 1 to 3600, not \"2.5\""},
        {"fade = maybe", "fade must be true/false"},
        {"colour = red", "unknown key \"colour\" in [slideshow]"},
    };
    for (const Case& c : refused) {
        // Each refused case rewrites the file with a slideshow section and one bad line. failure
        // is reused across loads, and each load sets it again.
        std::ofstream(ini) << "[slideshow]\npictures = pictures\n" << c.line << "\n";
        BuildOptions o;
        EXPECT_FALSE(LoadBuildManifest(ini, &o, &failure)) << c.line;
        EXPECT_EQ(ExitStatusOf(failure.kind), EXIT_USAGE) << c.line;
        // Only a piece of the message is matched, so the refusal for "seconds = 0" passes whether
        // or not it quotes the value.
        EXPECT_NE(failure.message.find(c.said), std::string::npos) << failure.message;
    }
}
