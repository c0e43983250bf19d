// Photos of each converted kind, made by the libraries' own encoders, come
// out as upright JPEGs of the expected size; damaged ones are refused in
// words, and the slideshow plan takes them as pictures to convert.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "package/build_package.h"
#include "package/package_records.h"
#include "package/package_view.h"
#include "media/photo_conversion.h"
#include "hostile_photos.h"
#include "photo_fixtures.h"
#include "slideshow/slideshow_plan.h"
#include "stub_image.h"
#include "test_pictures.h"

namespace {

// The colour at (x, y) of a decoded JPEG, as 0xRRGGBB.
uint32_t ColourAt(const std::vector<uint8_t>& rgb, uint32_t width, uint32_t x, uint32_t y)
{
    // The decoded buffer is read as packed RGB, three bytes per pixel, row after row with no
    // padding; for width 64, pixel (16, 8) starts at byte (8 * 64 + 16) * 3 = 1584.
    const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Each channel within a lossy codec's reach of the expected colour.
bool Near(uint32_t colour, uint32_t expected)
{
    // Blue, green and red are compared one at a time, each allowed 48 levels of drift: a channel
    // of 0x30 against 0x00 passes, 0x31 fails.
    for (int shift : {0, 8, 16})
        if (std::abs(int((colour >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > 48)
            return false;
    return true;
}

// The colours at the centres of the upright JPEG's four quarters: top
// left, top right, bottom left, bottom right.
struct Quarters {
    // The order matters: ExpectQuarters takes the column from i % 2 and the row from i / 2, so
    // index 2 is bottom left.
    uint32_t colours[4];
};

// The decoded size must match the width and height the conversion reports before any colour is
// sampled.
void ExpectQuarters(const ConvertedPhoto& photo, const Quarters& expected, const char* what)
{
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // An ASSERT here leaves only this helper, so the caller's loop goes on to its next case.
    ASSERT_TRUE(DecodeJpegRgb(photo.jpeg, &w, &h, &rgb)) << what;
    EXPECT_EQ(w, photo.width) << what;
    EXPECT_EQ(h, photo.height) << what;
    // Samples sit at a quarter and three quarters of each side, the centres of the quarters; for
    // 20 x 40 they are x 5 and 15, y 10 and 30.
    const uint32_t xs[2] = {w / 4, w * 3 / 4}, ys[2] = {h / 4, h * 3 / 4};
    for (int i = 0; i < 4; ++i) {
        uint32_t colour = ColourAt(rgb, w, xs[i % 2], ys[i / 2]);
        EXPECT_TRUE(Near(colour, expected.colours[i]))
            << what << ": quarter " << i << " is " << std::hex << colour << ", expected " << expected.colours[i];
    }
}

// A baseline JPEG: its first frame marker is SOF0, and it carries no Exif.
bool IsBaselineWithoutExif(const std::vector<uint8_t>& jpeg)
{
    // Starting at 2 passes over SOI; four bytes are needed for a marker and its length.
    for (size_t at = 2; at + 4 <= jpeg.size();) {
        // Anything but a marker where a segment header belongs ends the check as not baseline.
        if (jpeg[at] != 0xFF)
            return false;
        const uint8_t marker = jpeg[at + 1];
        // Any APP1 segment at all counts as a failure here, whatever it holds.
        if (marker == 0xE1)
            return false;
        // The C0 to CF range holds the frame markers except C4, C8 and CC, so the first frame
        // marker met decides, and only SOF0 is baseline.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return marker == 0xC0;
        // The big-endian length counts its own two bytes but not the marker, so an APP0 of length
        // 16 moves the position 18 bytes on.
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    // The bytes ran out before any frame marker was seen.
    return false;
}

}  // namespace

TEST(PhotoConversion, EachKindBecomesAnUprightBaselineJpeg)
{
    // Short names for the four colours the fixtures paint into their quarters, top left through
    // bottom right.
    const uint32_t R = QUARTER_TOP_LEFT, G = QUARTER_TOP_RIGHT, B = QUARTER_BOTTOM_LEFT, W = QUARTER_BOTTOM_RIGHT;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        FitBox box;
        PhotoKind from;
        // The from sizes are the upright ones the header reports: a 128 x 64 JPEG in orientation 8
        // reads as 64 x 128, and a 40 x 40 box scales it by 40 / 128 to 20 x 40.
        uint32_t fromWidth, fromHeight, width, height;
        Quarters quarters;
    } cases[] = {
        // Stored 64x32 on its side, turned a quarter clockwise to show.
        {"HEIC in orientation 6", QuartersHeic(64, 32, 6), {}, PHOTO_HEIF, 32, 64, 32, 64, {{B, R, W, G}}},
        {"10-bit HEIC", QuartersHeic(64, 32, 1, true), {}, PHOTO_HEIF, 64, 32, 64, 32, {{R, G, B, W}}},
        // Half transparent over black: half as bright; wholly: black.
        {"WebP with alpha", QuartersWebpWithAlpha(64, 32), {}, PHOTO_WEBP, 64, 32, 64, 32,
         {{R, 0x008000, B, 0x000000}}},
        {"AVIF", QuartersAvif(64, 32), {}, PHOTO_AVIF, 64, 32, 64, 32, {{R, G, B, W}}},
        // Larger than the box: shrunk, and its Exif turn done first.
        {"JPEG larger than the box", QuartersJpeg(128, 64, 8), {40, 40}, PHOTO_JPEG, 64, 128, 20, 40,
         {{G, W, R, B}}},
        {"HEIC larger than the box", QuartersHeic(128, 64, 6), {48, 48}, PHOTO_HEIF, 64, 128, 24, 48,
         {{B, R, W, G}}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what << ": the library made no file";
        // The header alone must already give the kind and upright size that the conversion later
        // reports.
        PhotoHeader header = ReadPhotoHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(header.problem, "") << c.what;
        EXPECT_EQ(header.kind, c.from) << c.what;
        EXPECT_EQ(header.width, c.fromWidth) << c.what;
        EXPECT_EQ(header.height, c.fromHeight) << c.what;
        ConvertedPhoto photo;
        std::string problem;
        // Stopping here keeps the checks below from reading an unconverted photo.
        ASSERT_TRUE(ConvertPhoto(c.bytes.data(), c.bytes.size(), c.box, &photo, &problem)) << c.what << ": " << problem;
        EXPECT_EQ(photo.fromWidth, c.fromWidth) << c.what;
        EXPECT_EQ(photo.fromHeight, c.fromHeight) << c.what;
        EXPECT_EQ(photo.width, c.width) << c.what;
        EXPECT_EQ(photo.height, c.height) << c.what;
        // Whatever the source kind, the output must be baseline and carry no Exif, so the turn has
        // already been done in its pixels.
        EXPECT_TRUE(IsBaselineWithoutExif(photo.jpeg)) << c.what;
        ExpectQuarters(photo, c.quarters, c.what);
        // The same bytes every time.
        ConvertedPhoto again;
        ASSERT_TRUE(ConvertPhoto(c.bytes.data(), c.bytes.size(), c.box, &again, &problem));
        EXPECT_EQ(again.jpeg, photo.jpeg) << c.what;
    }
}

// The note has a conversion part only when the source is not a JPEG and a shrink part only when
// the size changed, joined by a comma.
TEST(PhotoConversion, SaysWhatWasDone)
{
    ConvertedPhoto photo;
    photo.from = PHOTO_HEIF;
    photo.fromWidth = photo.width = 4032;
    photo.fromHeight = photo.height = 3024;
    // Sizes unchanged, so only the conversion part appears.
    EXPECT_EQ(ConversionNote(photo), "converted from HEIC");
    photo.width = 2880;
    photo.height = 2160;
    EXPECT_EQ(ConversionNote(photo), "converted from HEIC, shrunk from 4032x3024 to 2880x2160");
    photo.from = PHOTO_JPEG;
    // A JPEG source keeps just the shrink part.
    EXPECT_EQ(ConversionNote(photo), "shrunk from 4032x3024 to 2880x2160");
}

TEST(PhotoConversion, DamagedOrOversizedPhotosAreRefusedInWords)
{
    std::vector<uint8_t> heic = QuartersHeic(64, 32, 1), webp = QuartersWebpWithAlpha(64, 32),
                         avif = QuartersAvif(64, 32);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"HEIC cut in half", std::vector<uint8_t>(heic.begin(), heic.begin() + heic.size() / 2)},
        {"WebP cut short", std::vector<uint8_t>(webp.begin(), webp.begin() + webp.size() - 20)},
        {"AVIF cut short", std::vector<uint8_t>(avif.begin(), avif.begin() + avif.size() - 20)},
        {"HEIC header alone", std::vector<uint8_t>(heic.begin(), heic.begin() + 40)},
        {"a JPEG header alone", std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0, 4}},
        {"no photo", std::vector<uint8_t>(100, 'x')},
        // Claims 40,000 x 40,000: refused before any pixel is decoded.
        {"JPEG larger than the saver shows", Jpeg(40000, 40000)},
    };
    for (const Case& c : cases) {
        ConvertedPhoto photo;
        std::string problem;
        // Every case must be refused and must give a reason in words; an empty box is passed since
        // size does not matter here.
        EXPECT_FALSE(ConvertPhoto(c.bytes.data(), c.bytes.size(), {}, &photo, &problem)) << c.what;
        EXPECT_NE(problem, "") << c.what;
    }
    // The header check alone names the limit, with no decoding needed.
    std::vector<uint8_t> huge = Jpeg(40000, 40000);
    EXPECT_NE(ReadPhotoHeader(huge.data(), huge.size()).problem.find("at most 32768 pixels a side"),
              std::string::npos);
}

// A size property can claim less than the decoders would allocate: the
// size that is decoded (a grid's, a coded picture's) is checked before
// decoding, and the photo is called too large, not damaged. Data damaged
// past the headers is found by the same walk.
TEST(PhotoConversion, TheSizeThatIsDecodedIsCheckedBeforeDecoding)
{
    // Each ispe property's width and height, eight bytes starting after its type and version
    // fields, is rewritten big-endian as 9000, so the header claims 9000 x 9000 while the coded
    // data stays 64 x 32.
    std::vector<uint8_t> avif = QuartersAvif(64, 32);
    for (size_t i = 4; i + 16 <= avif.size(); ++i)
        if (std::memcmp(&avif[i], "ispe", 4) == 0)
            for (int k = 0; k < 8; ++k)
                avif[i + 8 + k] = uint8_t((k % 4 == 2 ? 9000 >> 8 : k % 4 == 3 ? 9000 & 0xFF : 0));
    const std::vector<uint8_t> jpeg = JpegOfEmptyScans(20000);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool tooLarge;
        const char* problem;
    } cases[] = {
        {"a grid of 32767x32767 behind 64x64", HeicGridClaiming(64, 32767, 32767), true,
         "it is 32767 x 32767 pixels, larger than the slideshow shows"},
        {"12000x12000 coded behind 4000x4000", HeicCodedLargerThanClaimed(4000, 12000), true,
         "it is 12000 x 12000 pixels"},
        {"an AVIF of 9000x9000", avif, true, "it is 9000 x 9000 pixels"},
        {"a NAL unit past the data", HeicWithBrokenNalUnit(), false, "its picture data is damaged"},
        {"a grid that fits", HeicGridClaiming(64, 64, 64), false, ""},
        {"a picture coded as claimed", HeicCodedLargerThanClaimed(64, 64), false, ""},
    };
    for (const Case& c : cases) {
        const PhotoHeader header = ReadPhotoHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(header.tooLarge, c.tooLarge) << c.what << ": " << header.problem;
        // The expected text must stand at the very start of the problem.
        EXPECT_EQ(header.problem.find(c.problem), 0u) << c.what << ": " << header.problem;
        // Cases that fit are not converted; only the refused ones are.
        if (*c.problem == 0)
            continue;
        ConvertedPhoto photo;
        std::string problem;
        EXPECT_FALSE(ConvertPhoto(c.bytes.data(), c.bytes.size(), {}, &photo, &problem)) << c.what;
        // Conversion gives the header's own words, which shows the refusal comes from the header
        // check and not from a decoder.
        EXPECT_EQ(problem, header.problem) << c.what;
    }
    // The decoder itself stops at its scan limit, and a warning is damage.
    ConvertedPhoto photo;
    std::string problem;
    // The box is given so that only the decoder's own limits can stop this one.
    EXPECT_FALSE(ConvertPhoto(jpeg.data(), jpeg.size(), {640, 480}, &photo, &problem));
    EXPECT_EQ(problem, "its picture data is damaged");
}

TEST(PhotoConversion, ThePlanTakesConvertedKindsAsPicturesAndNamesThemJpeg)
{
    std::vector<uint8_t> heic = QuartersHeic(64, 32, 6);
    // Sixty bytes of the HEIC make a picture too short to read.
    std::vector<uint8_t> cut(heic.begin(), heic.begin() + 60);
    SlideshowSource source;
    source.name = "photos";
    source.files = {MemoryInput("a.heic", heic), MemoryInput("b.WEBP", QuartersWebpWithAlpha(16, 16)),
                    MemoryInput("c.avif", QuartersAvif(16, 16)), MemoryInput("big.jpg", QuartersJpeg(128, 64)),
                    MemoryInput("small.jpg", QuartersJpeg(32, 16)), MemoryInput("d.heic", cut)};
    SlideshowPlanOptions options;
    // With skipUnusable the damaged file is left out and listed, rather than failing the whole
    // plan.
    options.skipUnusable = true;
    // big.jpg at 128 x 64 exceeds the 64 x 64 box and is converted to shrink it; small.jpg at 32 x
    // 16 fits and is stored as it is.
    options.fit = {64, 64};
    SlideshowLeftOut leftOut;
    std::vector<MediaBytes> media;
    std::string data;
    Failure failure;
    ASSERT_TRUE(PlanSlideshowLeavingOut({source}, {}, SlideshowSettings(), options, 1, &leftOut, &media, &data,
                                        &failure))
        << failure.message;
    // The damaged HEIC is a damaged picture, not a kind Windows lacks.
    ASSERT_EQ(leftOut.files.size(), 1u);
    EXPECT_EQ(leftOut.files[0].name, "d.heic");
    EXPECT_EQ(leftOut.files[0].reason, UNUSABLE_DAMAGED);
    ASSERT_EQ(media.size(), 5u);
    // Order follows the inputs with d.heic removed: a, b, c, big, small.
    const bool converts[5] = {true, true, true, true, false};
    for (size_t i = 0; i < media.size(); ++i) {
        EXPECT_EQ(media[i].conversion.convert, converts[i]) << media[i].file.name;
        // Converted kinds are named .JPG too, since the record will hold a JPEG.
        EXPECT_EQ(media[i].suffix, ".JPG") << media[i].file.name;
    }
    // The origin records the option and file name the picture came from.
    EXPECT_EQ(media[0].origin, "--pictures a.heic");
    // The playlist names the first picture by its packed 8.3 name.
    EXPECT_NE(data.find("FILE0001.JPG"), std::string::npos);
}

TEST(PhotoConversion, TheBuildPacksTheJpegsAndSaysWhatItDid)
{
    SlideshowSource source;
    source.name = "photos";
    const std::vector<uint8_t> heic = QuartersHeic(64, 32, 6), webp = QuartersWebpWithAlpha(64, 32);
    source.files = {MemoryInput("a.heic", heic), MemoryInput("b.webp", webp)};
    SlideshowPlanOptions options;
    options.fit = {48, 48};
    SlideshowLeftOut leftOut;
    BuildRequest request;
    StubLayout layout;
    layout.fileSize = 0x600;
    request.stub = MemoryInput("stub.exe", MakeStubImage(layout));
    request.saver = MemoryInput("Slideshow.scr", std::vector<uint8_t>(3000, 0x90));
    request.uninstaller = MemoryInput("UNINSTAL.exe", std::vector<uint8_t>(3000, 0x90));
    request.name = "Photos";
    request.outputName = "setup.exe";
    std::string data;
    Failure failure;
    ASSERT_TRUE(PlanSlideshowLeavingOut({source}, {}, SlideshowSettings(), options, 1, &leftOut, &request.media, &data,
                                        &failure))
        << failure.message;
    request.data = MemoryInput("playlist", std::vector<uint8_t>(data.begin(), data.end()));
    std::vector<uint8_t> installer, again;
    std::vector<BuiltRecord> built;
    ASSERT_TRUE(BuildPackage(request, &installer, &built, &failure)) << failure.message;
    // Three records come before the two photos, which sit at indices 3 and 4.
    ASSERT_EQ(built.size(), 5u);
    // The HEIC is 32 x 64 upright after its orientation-6 turn; the 48 box scales by 48 / 64 to 24
    // x 48, and the WebP's 64 x 32 likewise becomes 48 x 24.
    EXPECT_EQ(built[3].note, "converted from HEIC, shrunk from 32x64 to 24x48");
    EXPECT_EQ(built[4].note, "converted from WebP, shrunk from 64x32 to 48x24");
    // Each record holds the JPEG the conversion makes, under a .JPG name.
    MemorySource memory;
    PackageView view;
    ASSERT_TRUE(OpenPackage(MakeMemorySource(&memory, installer.data(), installer.size()), "setup.exe", &view, &failure));
    const std::vector<uint8_t>* originals[2] = {&heic, &webp};
    for (uint32_t i = 0; i < 2; ++i) {
        std::vector<uint8_t> record;
        // Records are fetched by their index in the package, so photo i is record 3 + i.
        ASSERT_TRUE(ExtractRecord(view, "setup.exe", 3 + i, &record, &failure)) << failure.message;
        ConvertedPhoto photo;
        std::string problem;
        // The record is compared with a fresh conversion of the original under the same box, which
        // holds only because conversion gives the same bytes each time.
        ASSERT_TRUE(ConvertPhoto(originals[i]->data(), originals[i]->size(), {48, 48}, &photo, &problem));
        EXPECT_EQ(record, photo.jpeg);
        // The reported converted size must be that of the bytes actually packed.
        EXPECT_EQ(built[3 + i].convertedSize, photo.jpeg.size());
    }
    EXPECT_NE(data.find("FILE0001.JPG"), std::string::npos);
    EXPECT_NE(data.find("FILE0002.JPG"), std::string::npos);
    // Two builds of the same photos give the same bytes.
    ASSERT_TRUE(BuildPackage(request, &again, &built, &failure)) << failure.message;
    EXPECT_EQ(again, installer);
}
