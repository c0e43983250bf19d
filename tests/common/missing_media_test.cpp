// The list of media types the machine cannot play.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/missing_media.h"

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
    char guarded[256 + 8];
    std::memset(guarded, 0x7E, sizeof guarded);
    guarded[0] = '\0';
    for (int i = 0; i < 100; ++i) {
        std::string path = "C:\\D\\FILE" + std::to_string(i) + ".X" + std::to_string(1000 + i);
        AddMissingMedia(guarded, 256, path.c_str());
    }
    std::string list = guarded;
    EXPECT_LT(list.size(), 256u);
    EXPECT_EQ(list.substr(list.size() - std::strlen(MORE_MEDIA_MARKER)), MORE_MEDIA_MARKER);
    for (int i = 256; i < 264; ++i)
        EXPECT_EQ(guarded[i], 0x7E);
    AddMissingMedia(guarded, 256, "C:\\D\\LATE.ZZZ");
    EXPECT_EQ(std::string(guarded), list);
}

TEST(MissingMedia, ProbesOnlyWhatCouldChangeTheList)
{
    const std::string full = std::string(230, 'x') + "\r\n" + MORE_MEDIA_MARKER;
    struct Case { const char* list; const char* path; bool probe; } cases[] = {
        {"", "C:\\D\\JUK_0018.BIN", true},
        {".BIN\r\n", "C:\\D\\JUK_0019.BIN", false},
        {".BIN\r\n", "C:\\D\\JUK_0019.bin", true},     // the search is case-sensitive
        {".MPEG\r\n", "C:\\D\\JUK_0019.MPE", false},   // .MPE occurs inside .MPEG
        {".MPE\r\n", "C:\\D\\JUK_0019.MPEG", true},
        {".BIN\r\n", "C:\\D\\JUK_0019.WAV", true},
        {".BIN\r\n", "C:\\D.X\\JUKE0019", true},        // no extension: listed as its own entry
        {".BIN\r\n" NO_EXTENSION_ENTRY "\r\n", "C:\\D.X\\JUKE0020", false},
        {full.c_str(), "C:\\D\\JUK_0019.NEW", false},   // the list says more types are missing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaProbeNeeded(c.list, c.path), c.probe) << c.list << " / " << c.path;
        // Skipping is sound exactly when a failed probe would add nothing.
        char list[256];
        std::strcpy(list, c.list);
        AddMissingMedia(list, sizeof list, c.path);
        EXPECT_EQ(std::string(list) != c.list, c.probe) << c.list << " / " << c.path;
    }
}
