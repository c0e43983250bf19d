// What the slideshow saver decides before it draws: the shuffled order and
// its place kept between runs, where each monitor's picture goes on a desk
// of mixed scales, the fill behind a picture of another shape, the gentle
// motion, each slide's layout (the studio's preview draws from it too),
// and the date and parts a caption shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/backdrop.h"
#include "common/screen_layout.h"
#include "common/shuffle_deck.h"
#include "common/slide_layout.h"
#include "format/byte_source.h"
#include "format/caption_parts.h"
#include "format/exif_date.h"
#include "format/exif_orientation.h"
#include "format/playlist.h"
#include "test_pictures.h"

namespace {

// The seeds a saver takes from its clock, one for each new deal.
struct Seeds {
    uint32_t next = 1000;
    uint32_t operator()() { return next += 7919; }
};

}  // namespace

// Three runs on 50 pictures, each stopped somewhere in a deal and the next
// one started from the place the last one kept: every picture shows once
// in each deal of 50, no picture shows twice in a row where one deal meets
// the next, and the runs together show what one long run would have.
TEST(Shuffle, ThreeRunsOnFiftyPicturesDealEachPictureOncePerDeal)
{
    const uint32_t count = 50;
    const uint32_t runs[3] = {37, 63, 50};  // the first and second end inside a deal, the third at its end
    Seeds seeds;
    std::vector<uint32_t> shown;
    ShufflePlace kept;  // none yet: the first run deals afresh
    for (uint32_t length : runs) {
        ShuffleDeck deck;
        ResumeDeck(&deck, kept, count, seeds());
        for (uint32_t i = 0; i < length; ++i)
            shown.push_back(DrawFromDeck(&deck, seeds()));
        kept = deck.place;  // what the saver stores when it ends
    }
    ASSERT_EQ(shown.size(), 150u);
    for (size_t deal = 0; deal < 3; ++deal) {
        std::set<uint32_t> once(shown.begin() + deal * count, shown.begin() + (deal + 1) * count);
        EXPECT_EQ(once.size(), count) << "deal " << deal << " shows every picture once";
        EXPECT_EQ(*once.rbegin(), count - 1);
    }
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_NE(shown[i], shown[i - 1]) << "a repeat at " << i;
    // A fourth run after a deal that ended with its run goes on with a new
    // deal that does not open with the last picture shown.
    ShuffleDeck deck;
    ResumeDeck(&deck, kept, count, seeds());
    EXPECT_NE(DrawFromDeck(&deck, seeds()), shown.back());

    // The same seeds in one long run give the same pictures: the place
    // kept between runs lost nothing and repeated nothing.
    Seeds again;
    ShuffleDeck one;
    ResumeDeck(&one, ShufflePlace(), count, again());
    std::vector<uint32_t> straight;
    for (uint32_t i = 0; i < 150; ++i) {
        if (i == 37 || i == 100)
            again();  // the resume seeds of the later runs
        straight.push_back(DrawFromDeck(&one, again()));
    }
    EXPECT_EQ(straight, shown);
}

// The seam holds for any seed, however small the deal; places that make
// no sense, or that were kept for another number of pictures, start anew.
TEST(Shuffle, SeamsAndKeptPlacesThatNoLongerFit)
{
    for (uint32_t count : {2u, 3u, 7u}) {
        ShuffleDeck deck;
        ResumeDeck(&deck, ShufflePlace(), count, 1);
        uint32_t last = DrawFromDeck(&deck, 0);
        for (uint32_t i = 1; i < 200; ++i) {
            uint32_t next = DrawFromDeck(&deck, i * 2654435761u);
            EXPECT_NE(next, last) << count << " pictures, draw " << i;
            EXPECT_LT(next, count);
            last = next;
        }
    }
    ShuffleDeck one;
    ResumeDeck(&one, ShufflePlace(), 1, 5);
    EXPECT_EQ(DrawFromDeck(&one, 6), 0u);
    EXPECT_EQ(DrawFromDeck(&one, 7), 0u);

    ShufflePlace kept = {50, 1234, 20, 3};
    struct Case {
        const char* what;
        ShufflePlace place;
        uint32_t count;
        bool resumed;
    } cases[] = {
        {"the same pictures", kept, 50, true},
        {"a picture more", kept, 51, false},
        {"past its deal", {50, 1234, 51, 3}, 50, false},
        {"an avoided picture out of range", {50, 1234, 20, 50}, 50, false},
    };
    for (const Case& c : cases) {
        ShuffleDeck deck;
        ResumeDeck(&deck, c.place, c.count, 999);
        EXPECT_EQ(deck.place.seed, c.resumed ? 1234u : 999u) << c.what;
        EXPECT_EQ(deck.place.next, c.resumed ? 20u : 0u) << c.what;
        EXPECT_EQ(deck.order.size(), c.count) << c.what;
    }
    EXPECT_EQ(DealOrder(50, 77, SHUFFLE_NONE), DealOrder(50, 77, SHUFFLE_NONE)) << "a seed deals one order";
    EXPECT_NE(DealOrder(50, 77, SHUFFLE_NONE), DealOrder(50, 78, SHUFFLE_NONE));
}

// Desks as the system reports them to a per-monitor aware program: true
// rectangles in physical pixels, monitors left of and above the primary
// one at negative coordinates, scales mixed. The window covers them all,
// each monitor is its own area of it at its own pixels, a picture is
// decoded at that monitor's size, and with "each" the monitors change in
// turn over the picture's time.
TEST(ScreenLayout, DesksOfMixedScalesAndNegativeOrigins)
{
    struct Case {
        const char* what;
        std::vector<MonitorArea> monitors;
        bool each;
        Box window;
        std::vector<Box> areas;           // left to right
        std::vector<uint32_t> staggers;   // of 6000 ms
        std::vector<Box> fits;            // a 4000 x 3000 photo on each
    } cases[] = {
        {"one monitor", {{{0, 0, 1920, 1080}, 96}}, true, {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, {0},
         {{240, 0, 1440, 1080}}},
        {"100% primary, 150% 4K to its left and higher",
         {{{0, 0, 1920, 1080}, 96}, {{-3840, -500, 3840, 2160}, 144}}, true, {-3840, -500, 5760, 2160},
         {{0, 0, 3840, 2160}, {3840, 500, 1920, 1080}}, {0, 3000},
         {{480, 0, 2880, 2160}, {4080, 500, 1440, 1080}}},
        {"the same desk, one picture on both", {{{0, 0, 1920, 1080}, 96}, {{-3840, -500, 3840, 2160}, 144}}, false,
         {-3840, -500, 5760, 2160}, {{0, 0, 3840, 2160}, {3840, 500, 1920, 1080}}, {0, 0},
         {{480, 0, 2880, 2160}, {4080, 500, 1440, 1080}}},
        {"125% laptop below a 100% portrait monitor and a 175% one to the right",
         {{{0, 0, 2560, 1600}, 120}, {{300, -1920, 1080, 1920}, 96}, {{2560, -200, 3000, 2000}, 168}}, true,
         {0, -1920, 5560, 3720}, {{0, 1920, 2560, 1600}, {300, 0, 1080, 1920}, {2560, 1720, 3000, 2000}},
         {0, 2000, 4000}, {{213, 1920, 2133, 1600}, {300, 555, 1080, 810}, {2726, 1720, 2667, 2000}}},
        {"an empty rectangle is left out", {{{-1280, 0, 1280, 1024}, 96}, {{0, 0, 0, 0}, 96}}, true,
         {-1280, 0, 1280, 1024}, {{0, 0, 1280, 1024}}, {0}, {{0, 32, 1280, 960}}},
    };
    for (const Case& c : cases) {
        ScreenLayout layout = LayOutScreens(c.monitors.data(), c.monitors.size(), c.each, 6000);
        EXPECT_EQ(layout.window.left, c.window.left) << c.what;
        EXPECT_EQ(layout.window.top, c.window.top) << c.what;
        EXPECT_EQ(layout.window.width, c.window.width) << c.what;
        EXPECT_EQ(layout.window.height, c.window.height) << c.what;
        ASSERT_EQ(layout.screens.size(), c.areas.size()) << c.what;
        for (size_t i = 0; i < c.areas.size(); ++i) {
            const Box& a = layout.screens[i].area;
            EXPECT_TRUE(a.left == c.areas[i].left && a.top == c.areas[i].top && a.width == c.areas[i].width &&
                        a.height == c.areas[i].height)
                << c.what << ", monitor " << i << ": " << a.left << "," << a.top << " " << a.width << "x" << a.height;
            EXPECT_EQ(layout.screens[i].staggerMs, c.staggers[i]) << c.what << ", monitor " << i;
            Box fit = FitPicture(4000, 3000, a);
            EXPECT_TRUE(fit.left == c.fits[i].left && fit.top == c.fits[i].top && fit.width == c.fits[i].width &&
                        fit.height == c.fits[i].height)
                << c.what << ", monitor " << i << ": " << fit.left << "," << fit.top << " " << fit.width << "x"
                << fit.height;
            // Decoded at that monitor's own size, never at another's.
            Size decoded = DecodeSize(4000, 3000, &a, 1);
            EXPECT_EQ(decoded.width, fit.width) << c.what;
            EXPECT_EQ(decoded.height, fit.height) << c.what;
        }
    }
    EXPECT_TRUE(LayOutScreens(nullptr, 0, true, 6000).screens.empty());
}

// Which pictures get a fill (a shape 3% or more from the screen's, either
// way round), and the cover the fill is cut from.
TEST(Backdrop, WhichPicturesAreFilledAndTheCoverBehindThem)
{
    Box landscape = {0, 0, 1920, 1080}, portrait = {100, 50, 1080, 1920};
    struct Case {
        int32_t width, height;
        const Box& area;
        bool fill;
        Box cover;
    } cases[] = {
        {3000, 4000, landscape, true, {0, -740, 1920, 2560}},    // a portrait photo
        {1920, 1080, landscape, false, {0, 0, 1920, 1080}},      // the screen's own shape
        {4000, 2200, landscape, false, {0, -16, 1920, 1056 + 56}},  // 1.818 against 1.778: within 3%
        {4000, 3000, landscape, true, {0, -180, 1920, 1440}},    // 4:3
        {4000, 3000, portrait, true, {-640, 50, 2560, 1920}},    // landscape on a portrait screen
        {0, 10, landscape, false, landscape},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsFill(c.width, c.height, c.area), c.fill) << c.width << "x" << c.height;
        Box cover = CoverPicture(c.width, c.height, c.area);
        if (c.fill) {
            EXPECT_TRUE(cover.left == c.cover.left && cover.top == c.cover.top && cover.width == c.cover.width &&
                        cover.height == c.cover.height)
                << c.width << "x" << c.height << ": " << cover.left << "," << cover.top << " " << cover.width << "x"
                << cover.height;
        }
    }
}

// The fill of a picture split into a red left half and a blue right half:
// cut to the screen's shape from the middle, small, blurred (the halves
// meet in a blend, not an edge), darkened, and stretched smoothly; the
// same picture always gives the same fill.
TEST(Backdrop, SmallBlurredDarkenedAndStretchedSmoothly)
{
    const int32_t w = 300, h = 400;  // a portrait picture
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels[size_t(y) * w + x] = x < w / 2 ? 0xFF0000u : 0x0000FFu;
    SmallPicture fill = MakeBackdrop(pixels.data(), w, h, 1920, 1080);
    ASSERT_EQ(fill.width, BACKDROP_LONG_SIDE);
    ASSERT_EQ(fill.height, 18);
    auto red = [](uint32_t p) { return int((p >> 16) & 0xFF); };
    auto blue = [](uint32_t p) { return int(p & 0xFF); };
    const uint32_t* row = &fill.pixels[9 * size_t(fill.width)];
    // Darkened: full red becomes 110/256 of itself at the far edge.
    EXPECT_EQ(red(row[0]), (255 * BACKDROP_LIGHT + 128) >> 8);
    EXPECT_EQ(blue(row[0]), 0);
    EXPECT_EQ(blue(row[31]), (255 * BACKDROP_LIGHT + 128) >> 8);
    // Blurred: the cells beside the middle hold both colours.
    EXPECT_GT(blue(row[15]), 10);
    EXPECT_GT(red(row[16]), 10);
    EXPECT_GT(red(row[15]), blue(row[15]));
    EXPECT_EQ(MakeBackdrop(pixels.data(), w, h, 1920, 1080).pixels, fill.pixels);
    EXPECT_TRUE(MakeBackdrop(pixels.data(), w, h, 0, 1080).pixels.empty());

    // Stretched over a screen: no step larger than a blend between
    // neighbouring cells allows, the corners the corner cells.
    std::vector<uint32_t> screen(1920 * 1080, 0xDEADBEEF);
    StretchSmooth(fill, screen.data(), 1920, 1080, 1920);
    EXPECT_EQ(screen[540 * 1920], row[0]);
    EXPECT_EQ(screen[540 * 1920 + 1919], row[31]);
    int steepest = 0;
    for (int x = 1; x < 1920; ++x)
        steepest = std::max(steepest, std::abs(red(screen[540 * 1920 + x]) - red(screen[540 * 1920 + x - 1])));
    EXPECT_LE(steepest, 3) << "a smooth stretch, not blocks";
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0xDEADBEEFu), 0) << "every pixel written";
}

// The gentle motion: nothing at the start, at most 8% larger at the end,
// moving along the picture's long side only, forward or back.
TEST(Motion, GentleZoomAlongTheLongSide)
{
    Box wide = {0, 90, 1920, 900}, tall = {660, 0, 600, 1080};
    struct Case {
        const char* what;
        Box fitted;
        int32_t progress;
        bool forward;
        Box shown;
    } cases[] = {
        {"a wide picture at its start", wide, 0, true, wide},
        {"halfway: 4% larger about its centre", wide, 500, true, {-38, 72, 1996, 936}},
        {"at its end, moved right by half its growth", wide, 1000, true, {0, 54, 2073, 972}},
        {"backwards, moved left", wide, 1000, false, {-152, 54, 2073, 972}},
        {"a tall picture moves down, not sideways", tall, 1000, true, {636, 0, 648, 1166}},
        {"past its end it stays at its end", tall, 1700, true, {636, 0, 648, 1166}},
    };
    for (const Case& c : cases) {
        Box b = MotionBox(c.fitted, c.progress, c.forward);
        EXPECT_TRUE(b.left == c.shown.left && b.top == c.shown.top && b.width == c.shown.width &&
                    b.height == c.shown.height)
            << c.what << ": " << b.left << "," << b.top << " " << b.width << "x" << b.height;
        EXPECT_LE(b.width * 1000, c.fitted.width * (1000 + MOTION_MAX_ZOOM_PERMILLE)) << c.what;
    }
}

// The date a caption shows, from the Exif directory a camera writes, in
// either byte order; no date where there is none or it is not a date.
TEST(ExifDate, DateTakenFromTheExifDirectory)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> segment;
        bool known;
        int year, month, day, hour;
    } cases[] = {
        {"Intel order", ExifDateSegment("2019:07:14 18:05:09"), true, 2019, 7, 14, 18},
        {"Motorola order", ExifDateSegment("2001:12:31 00:00:00", true), true, 2001, 12, 31, 0},
        {"a clock never set", ExifDateSegment("0000:00:00 00:00:00"), false, 0, 0, 0, 0},
        {"February 30th", ExifDateSegment("2020:02:30 10:00:00"), false, 0, 0, 0, 0},
        {"not a date", ExifDateSegment("yesterday at noon"), false, 0, 0, 0, 0},
        {"only an orientation", ExifOrientationSegment(6), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Found by the walk over the file, as the saver reads it.
        std::vector<uint8_t> jpeg = JpegWithSegments(8, 8, {LargestProfileSegment(), c.segment});
        MemorySource memory;
        ByteSource source = MakeMemorySource(&memory, jpeg.data(), jpeg.size());
        std::vector<uint8_t> exif;
        JpegSourceExif(&source, &exif);
        DateTaken date = ExifSegmentDateTaken(exif.data(), exif.size());
        EXPECT_EQ(date.known, c.known) << c.what;
        if (c.known) {
            EXPECT_EQ(date.year, c.year) << c.what;
            EXPECT_EQ(date.month, c.month) << c.what;
            EXPECT_EQ(date.day, c.day) << c.what;
            EXPECT_EQ(date.hour, c.hour) << c.what;
        }
    }
    // Cut anywhere before the date's last digit, the segment gives no date
    // and reads nothing outside (the sanitizers would see it).
    std::vector<uint8_t> segment = ExifDateSegment("2019:07:14 18:05:09");
    std::vector<uint8_t> payload(segment.begin() + 4, segment.end());
    for (size_t size = 0; size + 1 < payload.size(); ++size) {
        std::vector<uint8_t> cut(payload.begin(), payload.begin() + size);
        EXPECT_FALSE(ExifSegmentDateTaken(cut.data(), cut.size()).known) << size;
    }
}

namespace {

bool SameBox(const Box& a, const Box& b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

std::string Shown(const Box& b)
{
    return std::to_string(b.left) + "," + std::to_string(b.top) + " " + std::to_string(b.width) + "x" +
           std::to_string(b.height);
}

}  // namespace

// One slide on a 1024 x 768 screen, as the saver draws it and the studio's
// preview is told to: the size it is decoded at (never larger than its
// own), where it is fitted, whether the fill lies under it, and where the
// motion has taken it.
TEST(SlideLayout, PictureSizeFillAndMotionOnOneScreen)
{
    const Box screen = {0, 0, 1024, 768};
    struct Case {
        const char* what;
        int32_t width, height;
        bool fillAllowed;
        Size decoded;
        Box fitted;
        bool fill;
        int32_t progress;
        bool forward;
        Box moved;
    } cases[] = {
        {"a portrait photo, filled", 3000, 4000, true, {576, 768}, {224, 0, 576, 768}, true, 500, true,
         {213, -15, 599, 798}},
        {"a portrait photo on black", 3000, 4000, false, {576, 768}, {224, 0, 576, 768}, false, 0, true,
         {224, 0, 576, 768}},
        {"a small picture of the screen's shape", 400, 300, true, {400, 300}, {0, 0, 1024, 768}, false, 0, true,
         {0, 0, 1024, 768}},
        {"a wide photo, moved right to its end", 1600, 900, true, {1024, 576}, {0, 96, 1024, 576}, true, 1000,
         true, {0, 73, 1105, 622}},
        {"a wide photo, moved back to its end", 1600, 900, true, {1024, 576}, {0, 96, 1024, 576}, true, 1000,
         false, {-80, 73, 1105, 622}},
    };
    for (const Case& c : cases) {
        Size decoded = DecodeSize(c.width, c.height, &screen, 1);
        EXPECT_EQ(decoded.width, c.decoded.width) << c.what;
        EXPECT_EQ(decoded.height, c.decoded.height) << c.what;
        SlidePlace place = PlaceSlide(decoded.width, decoded.height, screen, c.fillAllowed, 96);
        EXPECT_TRUE(SameBox(place.fitted, c.fitted)) << c.what << ": " << Shown(place.fitted);
        EXPECT_EQ(place.fill, c.fill) << c.what;
        Box moved = MotionBox(place.fitted, c.progress, c.forward);
        EXPECT_TRUE(SameBox(moved, c.moved)) << c.what << ": " << Shown(moved);
    }
}

// The caption's place: letters a 28th of the screen's height, a margin of
// one letter height from the bottom-right corner, and a shadow at four
// steps each way that grows with the screen and with its scale.
TEST(SlideLayout, CaptionPlaceAndShadow)
{
    struct Case {
        const char* what;
        Box area;
        uint32_t dpi;
        int32_t height, shadow;
        Box box;
    } cases[] = {
        {"the preview's screen", {0, 0, 1024, 768}, 96, 27, 1, {27, 27, 970, 714}},
        {"a full-HD screen at 300%", {0, 0, 1920, 1080}, 288, 38, 3, {38, 38, 1844, 1004}},
        {"a second screen, turned upright", {1920, 0, 1080, 1920}, 96, 68, 4, {1988, 68, 944, 1784}},
        {"a thumbnail", {0, 0, 152, 112}, 96, 12, 1, {12, 12, 128, 88}},
    };
    for (const Case& c : cases) {
        CaptionPlace place = PlaceCaption(c.area, c.dpi);
        EXPECT_EQ(place.height, c.height) << c.what;
        EXPECT_EQ(place.shadow, c.shadow) << c.what;
        const int32_t steps[4] = {-c.shadow, 0, c.shadow, 2 * c.shadow};
        EXPECT_TRUE(std::equal(steps, steps + 4, place.shadowSteps)) << c.what;
        EXPECT_TRUE(SameBox(place.box, c.box)) << c.what << ": " << Shown(place.box);
        EXPECT_EQ(PlaceSlide(300, 200, c.area, true, c.dpi).caption.height, c.height) << c.what;
    }
}

// Which parts a caption shows: a date only where the photo records one.
TEST(CaptionParts, NameDateOrBoth)
{
    struct Case {
        uint8_t caption;
        bool dateKnown, name, date;
    } cases[] = {
        {CAPTION_NONE, true, false, false}, {CAPTION_DATE, true, false, true}, {CAPTION_DATE, false, false, false},
        {CAPTION_NAME, true, true, false},  {CAPTION_BOTH, true, true, true},  {CAPTION_BOTH, false, true, false},
    };
    for (const Case& c : cases) {
        CaptionParts parts = CaptionPartsFor(c.caption, c.dateKnown);
        EXPECT_EQ(parts.name, c.name) << int(c.caption) << " " << c.dateKnown;
        EXPECT_EQ(parts.date, c.date) << int(c.caption) << " " << c.dateKnown;
    }
}
