// The silent switch, the screen savers' arguments and the grouped numbers
// shown to the user.
#include <gtest/gtest.h>

#include "common/command_line.h"
#include "common/format_thousands.h"
#include "common/saver_arguments.h"

// Only the first '/' or '-' in the text decides: the switch is silent when the letter right after
// it is S in either case. So "x/s" is silent, while "/x /s", "C:/dir -s" and a mark at the very
// end are not.
TEST(SilentSwitch, FollowsTheFirstMark)
{
    struct Case { const char* text; bool silent; } cases[] = {
        {"", false}, {"/S", true}, {"/s", true}, {"-S", true}, {"-s", true},
        {"/Silent", true}, {"-sq", true}, {"x/s", true}, {"/x /s", false}, {"/x -S", false},
        {"-S /x", false}, {"C:/dir -s", false}, {"setup-file -s", false}, {"ends in /", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSilentSwitch(c.text), c.silent) << '"' << c.text << '"';
}

// Both savers read their arguments here: a colon or blanks before the
// window number, either mark, either case.
TEST(SaverArguments, ModesAndWindowNumbers)
{
    // The letter after the mark picks the mode, and the number after a colon or blanks is the
    // window. A missing number gives 0, and an unknown letter or a bare mark falls back to full
    // screen.
    struct Case { const char* text; SaverMode mode; uintptr_t window; } cases[] = {
        {"", SAVER_FULL_SCREEN, 0}, {"/s", SAVER_FULL_SCREEN, 0}, {"-S", SAVER_FULL_SCREEN, 0},
        {"/x", SAVER_FULL_SCREEN, 0}, {"/", SAVER_FULL_SCREEN, 0},
        {"/p 1234", SAVER_PREVIEW, 1234}, {"/p:1234", SAVER_PREVIEW, 1234}, {"/P  77", SAVER_PREVIEW, 77},
        {"-p\t5", SAVER_PREVIEW, 5}, {"/p", SAVER_PREVIEW, 0},
        {"/c", SAVER_SETTINGS, 0}, {"/c:4660", SAVER_SETTINGS, 4660}, {"/C 9", SAVER_SETTINGS, 9},
    };
    for (const Case& c : cases) {
        SaverArguments a = ParseSaverArguments(c.text);
        EXPECT_EQ(a.mode, c.mode) << '"' << c.text << '"';
        EXPECT_EQ(a.window, c.window) << '"' << c.text << '"';
    }
}

TEST(FormatThousands, GroupsByThreeDigits)
{
    // 4294967295 checks that the largest uint32_t value, with its commas, fits in
    // THOUSANDS_BUFFER_SIZE.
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
    // Free space is short unless it exceeds the whole kilobytes of the size. For 1761696 bytes
    // (1720.4 KB), 1720 KB free is short and 1721 is enough. For 1023 bytes (0 whole KB), 0 is
    // short and 1 is enough.
    struct Case { uint32_t freeKb; uint32_t totalBytes; bool shortOfSpace; } cases[] = {
        {1720, 1761696, true}, {1721, 1761696, false}, {1500, 1761696, true},
        {0, 0, true}, {0, 1023, true}, {1, 1023, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, false},  // unknown free space never warns
        {4194303, 0xFFFFFFFFu, true}, {4194304, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiskSpaceIsShort(c.freeKb, c.totalBytes), c.shortOfSpace) << c.freeKb << " / " << c.totalBytes;
    // KilobytesNeeded rounds down, so the figure shown matches the limit DiskSpaceIsShort uses.
    EXPECT_EQ(KilobytesNeeded(1761696), 1720u);
    char out[THOUSANDS_BUFFER_SIZE];
    EXPECT_STREQ(FormatThousands(KilobytesNeeded(1761696), out), "1,720");
}
