// The silent switch and the grouped numbers shown to the user.
#include <gtest/gtest.h>

#include "common/command_line.h"
#include "common/format_thousands.h"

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

TEST(FormatThousands, GroupsByThreeDigits)
{
    struct Case { uint32_t value; const char* text; } cases[] = {
        {0, "0"}, {100, "100"}, {999, "999"}, {1000, "1,000"}, {100000, "100,000"},
        {123456, "123,456"}, {1720, "1,720"}, {1761696, "1,761,696"},
        {2147483647u, "2,147,483,647"}, {4294967295u, "4,294,967,295"},
    };
    for (const Case& c : cases) {
        char out[THOUSANDS_BUFFER_SIZE];
        EXPECT_STREQ(FormatThousands(c.value, out), c.text);
    }
    EXPECT_EQ(1761696u >> 10, 1720u);  // the kilobytes the disk check needs
}
