// The silent switch and the grouped numbers shown to the user.
#include <gtest/gtest.h>

#include "common/command_line.h"
#include "common/format_thousands.h"

TEST(SilentSwitch, FollowsTheFirstMark)
{
    // Only the first '/' or '-' decides: "x/s" is silent as that mark is followed by s, while "/x
    // /s", "C:/dir -s" and "setup-file -s" are not, their first mark being followed by another
    // letter; "ends in /" has nothing after its mark.
    struct Case { const char* text; bool silent; } cases[] = {
        {"", false}, {"/S", true}, {"/s", true}, {"-S", true}, {"-s", true},
        {"/Silent", true}, {"-sq", true}, {"x/s", true}, {"/x /s", false}, {"/x -S", false},
        {"-S /x", false}, {"C:/dir -s", false}, {"setup-file -s", false}, {"ends in /", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSilentSwitch(c.text), c.silent) << '"' << c.text << '"';
}

TEST(FormatThousands, GroupsByThreeDigits)
{
    // 4294967295, the largest uint32_t, becomes 13 characters plus the terminator, so
    // THOUSANDS_BUFFER_SIZE must hold at least 14.
    struct Case { uint32_t value; const char* text; } cases[] = {
        {0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {100000, "100,000"},
        {123456, "123,456"}, {1720, "1,720"}, {1761696, "1,761,696"},
        {2147483647u, "2,147,483,647"}, {4294967295u, "4,294,967,295"},
    };
    for (const Case& c : cases) {
        char out[THOUSANDS_BUFFER_SIZE];
        EXPECT_STREQ(FormatThousands(c.value, out), c.text);
    }
}

TEST(DiskSpace, NeedsMoreThanTheWholeKilobytes)
{
    // 1761696 bytes is 1720 whole kilobytes (1720 * 1024 = 1761280, 416 bytes over), so 1720 free
    // is short and 1721 is enough; 0xFFFFFFFF bytes is 4194303 whole kilobytes with 1023 over, so
    // 4194304 is needed.
    struct Case { uint32_t freeKb; uint32_t totalBytes; bool shortOfSpace; } cases[] = {
        {1720, 1761696, true}, {1721, 1761696, false}, {1500, 1761696, true},
        {0, 0, true}, {0, 1023, true}, {1, 1023, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},  // unknown free space never warns
        {4194303, 0xFFFFFFFFu, true}, {4194304, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskSpaceIsShort(c.freeKb, c.totalBytes), c.shortOfSpace) << c.freeKb << " / " << c.totalBytes;
    // Kilobytes are rounded down, keeping the 416 leftover bytes out of the count shown to the
    // user.
    EXPECT_EQ(KilobytesNeeded(1761696), 1720u);
    char out[THOUSANDS_BUFFER_SIZE];
    EXPECT_STREQ(FormatThousands(KilobytesNeeded(1761696), out), "1,720");
}
