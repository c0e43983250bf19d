// The live clock's place: in its corner, clear of the caption, and moving
// over its whole square so no pixel stays lit for hours.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "common/clock_place.h"
#include "common/screen_layout.h"

TEST(ClockPlace, WandersOverItsSquareClearOfTheCaption)
{
    const Box areas[] = {
        {0, 0, 1920, 1080}, {-1440, -560, 1440, 2560}, {3840, 0, 3840, 2160}, {0, 0, 152, 112} /* the preview */,
    };
    for (const Box& area : areas) {
        SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
        int32_t height = ClockHeight(area.height);
        int32_t captionTop = area.top + area.height - CaptionHeight(area.height) * 2;  // its margin, then its line
        std::set<std::pair<int32_t, int32_t>> spots;
        Box last = {0, 0, 0, 0};
        for (uint32_t change = 0; change < 2 * 49; ++change) {
            Box box = ClockBox(area, height * 5, height, change);
            EXPECT_GE(box.left, area.left);
            EXPECT_GE(box.top, area.top);
            EXPECT_LE(box.left + box.width, area.left + area.width / 2);
            EXPECT_LE(box.top + box.height, area.top + area.height / 2);
            EXPECT_LT(box.top + box.height, captionTop);
            if (change > 0) {
                EXPECT_FALSE(box.left == last.left && box.top == last.top) << "stayed at change " << change;
            }
            spots.insert({box.left, box.top});
            last = box;
        }
        if (area.height >= 1080) {
            EXPECT_EQ(spots.size(), 49u);
        }
    }
}

TEST(ClockPlace, ATextTooWideIsCutAtTheQuarter)
{
    Box area = {0, 0, 800, 600};
    Box box = ClockBox(area, 5000, 20, 3);
    EXPECT_EQ(box.left + box.width, 400);
}
