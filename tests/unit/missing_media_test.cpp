// The list of media types the machine cannot play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "install/missing_media.h"

// Six paths, traced: .MPEG is added; .MPE is not, being found inside .MPEG; .mpg and .MPG are both
// kept, as case counts; the second .MPG is a duplicate; the last path has a dot only in its
// folder, so it adds NO_EXTENSION_ENTRY.
TEST(MissingMedia, AddsEachExtensionOnceAndCaseSensitively)
{
    char list[256] = "";
    const char* paths[] = {"C:\\D\\JUK_0018.MPEG", "C:\\D\\JUK_0019.MPE", "C:\\D\\JUK_0020.mpg",
                           "C:\\D\\JUK_0021.MPG", "C:\\D\\JUK_0022.MPG", "C:\\D.X\\JUKE0023"};
    for (const char* p : paths)
        AddMissingMedia(list, sizeof list, p);
    // .MPE is inside .MPEG, so it counts as listed.
    EXPECT_STREQ(list, ".MPEG\r\n.mpg\r\n.MPG\r\n" NO_EXTENSION_ENTRY "\r\n");
}

TEST(MissingMedia, EndsWithAMarkerInsteadOfOverflowing)
{
    // The 8 bytes beyond the 256 that AddMissingMedia is told it owns hold a guard byte, so any
    // write past the stated size fails the check below.
    char guarded[256 + 8];
    std::memset(guarded, 0x7E, sizeof guarded);
    guarded[0] = '\0';
    for (int i = 0; i < 100; ++i) {
        // Each extension is distinct, as .X1000 to .X1099, about 8 bytes per entry with its line
        // break, far beyond 256, so the list must be cut off.
        std::string path = "C:\\D\\FILE" + std::to_string(i) + ".X" + std::to_string(1000 + i);
        AddMissingMedia(guarded, 256, path.c_str());
    }
    std::string list = guarded;
    EXPECT_LT(list.size(), 256u);
    EXPECT_EQ(list.substr(list.size() - std::strlen(MORE_MEDIA_MARKER)), MORE_MEDIA_MARKER);
    for (int i = 256; i < 264; ++i)
        EXPECT_EQ(guarded[i], 0x7E);
    // Once the marker ends the list, a further path changes nothing.
    AddMissingMedia(guarded, 256, "C:\\D\\LATE.ZZZ");
    EXPECT_EQ(std::string(guarded), list);
}
