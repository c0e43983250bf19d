// Destination names of packaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/naming.h"
#include "stub_image.h"

// Builds the path RecordDestination gives record number index under the given media number base,
// or "<too long>" when it refuses a path that does not fit the buffer.
static std::string Destination(uint32_t index, const PackageRecord& record, uint16_t base,
                               const char* folder = "C:\\PD\\Quillot LLC\\Vistamere\\Sunset\\",
                               const char* bare = "Sunset")
{
    char out[PATH_BUFFER_SIZE];
    if (!RecordDestination(index, &record, base, "C:\\WINDOWS\\Sunset.scr", folder, bare, out, sizeof out))
        return "<too long>";
    return out;
}

TEST(Naming, FixedAndMediaNames)
{
    PackageRecord nulAfterAvi = MakeRecord(0, 1, 0, ".AVI", 0);
    nulAfterAvi.nameSuffix[4] = '\0';
    nulAfterAvi.nameSuffix[5] = 'X';
    PackageRecord full = MakeRecord(0, 1, 0, "ABCDEFGHIJKLMNO", '_');
    // From index 3 the number is base plus index minus 3, padded to four digits but never cut
    // (9999 at index 4 gives 10000); the fill character '_' gives JUK_, 0 gives JUKE and any other
    // FILE, and the suffix ends at its first NUL.
    struct Case { uint32_t index; PackageRecord record; uint16_t base; const char* name; } cases[] = {
        {0, MakeRecord(0, 1, 0, ".TMP"), 18, "C:\\WINDOWS\\Sunset.scr"},
        {1, MakeRecord(0, 1, 0, ".TMP"), 18, "Sunset.dat"},
        {2, MakeRecord(0, 1, 0, ".TMP"), 18, "UNINSTAL.EXE"},
        {3, MakeRecord(0, 1, 0, ".MPG", '_'), 18, "JUK_0018.MPG"},
        {4, MakeRecord(0, 1, 0, ".MPG", ' '), 18, "FILE0019.MPG"},
        {3, MakeRecord(0, 1, 0, ".WAV", 0), 7, "JUKE0007.WAV"},
        {3, MakeRecord(0, 1, 0, ".WAV", 'Q'), 7, "FILE0007.WAV"},
        {4, MakeRecord(0, 1, 0, ".MID", '_'), 9999, "JUK_10000.MID"},
        {3, nulAfterAvi, 1, "JUKE0001.AVI"},
        {3, MakeRecord(0, 1, 0, "", '_'), 1, "JUK_0001"},
        {3, MakeRecord(0, 1, 0, "A B", '_'), 1, "JUK_0001A B"},
        {3, full, 1, "JUK_0001ABCDEFGHIJKLMNO"},
    };
    for (const Case& c : cases) {
        // Only index 0 is already a full path; every other name is joined to the folder.
        std::string expected = c.index == 0 ? c.name : std::string("C:\\PD\\Quillot LLC\\Vistamere\\Sunset\\") + c.name;
        EXPECT_EQ(Destination(c.index, c.record, c.base), expected) << c.name;
    }
}

TEST(Naming, BareNameKeepsInnerDots)
{
    char bare[PATH_BUFFER_SIZE];
    ASSERT_TRUE(BareNameFromFileName("Wave.2.scr", bare, sizeof bare));
    EXPECT_STREQ(bare, "Wave.2");
    PackageRecord r = MakeRecord(0, 1, 0);
    // Only the last extension was cut, so "Wave.2" keeps its inner dot in the data file name.
    EXPECT_EQ(Destination(1, r, 1, "D\\", bare), "D\\Wave.2.dat");
}

TEST(Naming, PathsThatDoNotFitAreRefused)
{
    PackageRecord r = MakeRecord(0, 1, 0, ".MPG", '_');
    std::string folder(250, 'f');
    folder += "\\";
    // 251 + "JUK_0001.MPG" (12) = 263 characters: does not fit in 260 bytes.
    EXPECT_EQ(Destination(3, r, 1, folder.c_str()), "<too long>");
    // 247 characters of folder plus the 12 of the name make 259, which still fits with the
    // terminating NUL.
    std::string fits(246, 'f');
    fits += "\\";
    EXPECT_EQ(Destination(3, r, 1, fits.c_str()).size(), 259u);
}
