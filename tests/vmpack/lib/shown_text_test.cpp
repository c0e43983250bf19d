// A name holds whatever its file system allows; the text vmpack prints for
// it shows the characters that would act on a terminal (escapes, carriage
// returns, direction overrides) as text, and showing it again changes
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "text/shown_text.h"

TEST(ShownText, WritesOutWhatWouldActOnATerminal)
{
    struct Case {
        std::string text, shown;
    } cases[] = {
        {"plain name.png", "plain name.png"},
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8C\x85.jpg", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x8C\x85.jpg"},
        {"a\x1b]0;title\x07z", "a\\x1b]0;title\\x07z"},
        {"line\rover", "line\\rover"},
        {"two\nlines\tand tab", "two\\nlines\\tand tab"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"c1 \xC2\x9B" "31m \xC2\x85", "c1 \\u009b31m \\u0085"},                  // CSI and NEL as characters
        {"raw \x9B" "31m", "raw \\x9b31m"},                                      // and as a lone byte
        {"\xE2\x80\xAEgpj.exe", "\\u202egpj.exe"},                               // right-to-left override
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},
        {"bad \xFF\xFE end", "bad \\xff\\xfe end"},
        {"cut \xE2\x82", "cut \\xe2\\x82"},
        {"overlong \xC0\xAF", "overlong \\xc0\\xaf"},
        {"C:\\Photos\\x.jpg", "C:\\Photos\\x.jpg"},                            // a backslash stays as typed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
        EXPECT_EQ(ShownText(c.shown), c.shown) << "shown twice: " << c.shown;
    }
}
