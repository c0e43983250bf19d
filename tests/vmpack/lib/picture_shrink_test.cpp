// The box a slideshow's pictures are shrunk to fit, and the area average
// that shrinks them, in integers.
#include <gtest/gtest.h>

#include "media/picture_shrink.h"

TEST(PictureShrink, SizesInsideTheBoxKeepTheAspectRatio)
{
    struct Case {
        uint32_t width, height, boxWidth, boxHeight, outWidth, outHeight;
    } cases[] = {
        {8000, 6000, 3840, 2160, 2880, 2160},  // the height meets the box first
        {8000, 6000, 3840, 3840, 3840, 2880},  // the width does
        {6000, 8000, 3840, 2160, 1620, 2160},  // a portrait photo in a landscape box
        {3840, 2160, 3840, 2160, 3840, 2160},  // exactly the box: kept
        {1000, 500, 3840, 2160, 1000, 500},    // smaller: kept, never enlarged
        {3841, 2160, 3840, 2160, 3840, 2159},  // one pixel over
        {40000, 1, 3840, 2160, 3840, 1},       // never less than a pixel
        {1000, 500, 0, 0, 1000, 500},          // no box
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        SizeInsideBox(c.width, c.height, {c.boxWidth, c.boxHeight}, &w, &h);
        EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height;
    }
}

TEST(PictureShrink, ReadsTheBoxAsWidthByHeight)
{
    FitBox box;
    EXPECT_TRUE(ParseFitBox("3840x2160", &box));
    EXPECT_EQ(box.width, 3840u);
    EXPECT_EQ(box.height, 2160u);
    EXPECT_TRUE(ParseFitBox("1X32768", &box));
    for (const char* bad : {"", "3840", "3840x", "x2160", "0x100", "100x0", "32769x100", "-5x10", "38 40x2160",
                            "3840x2160x1", "99999999999x1"})
        EXPECT_FALSE(ParseFitBox(bad, &box)) << bad;
}

TEST(PictureShrink, AveragesEachChannelWeightedByTheAreaUnder)
{
    // Three pixels across made two: each new pixel covers one and a half
    // stored ones, so the middle one counts half in each.
    std::vector<uint32_t> row = {0x000000FFu, 0x0000FF00u, 0xFF000000u};
    std::vector<uint32_t> out = ShrinkByAreaAverage(row, 3, 1, 2, 1);
    ASSERT_EQ(out.size(), 2u);
    // (255 * 1 + 0 * 0.5) / 1.5 = 170; (255 * 0.5) / 1.5 = 85, rounded.
    EXPECT_EQ(out[0], 0x000055AAu);
    EXPECT_EQ(out[1], 0xAA005500u);
    // Two by two into one: the plain mean, rounded half up.
    std::vector<uint32_t> square = {10, 11, 20, 0};
    EXPECT_EQ(ShrinkByAreaAverage(square, 2, 2, 1, 1), std::vector<uint32_t>{10});
    // Down a column too.
    std::vector<uint32_t> column = {0xFFu, 0xFFu, 0x00u, 0x00u};
    EXPECT_EQ(ShrinkByAreaAverage(column, 1, 4, 1, 2), (std::vector<uint32_t>{0xFFu, 0x00u}));
}

TEST(PictureShrink, AnEvenFieldStaysEvenAtAnyFactor)
{
    std::vector<uint32_t> field(97 * 61, 0x80C0FF10u);
    for (uint32_t w : {1u, 7u, 48u, 96u, 97u})
        for (uint32_t h : {1u, 30u, 61u}) {
            std::vector<uint32_t> out = ShrinkByAreaAverage(field, 97, 61, w, h);
            ASSERT_EQ(out.size(), size_t(w) * h);
            for (uint32_t p : out)
                ASSERT_EQ(p, 0x80C0FF10u) << w << "x" << h;
        }
}
