// Text as the installer stores it (Windows-1252, CR LF) and the names
// Windows refuses, as vmpack build applies them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "builder.h"
#include "format/playlist.h"
#include "open_file.h"
#include "package/package_view.h"
#include "stub_image.h"
#include "text/text_1252.h"
#include "temp_folder.h"

// Each case runs through ToWindows1252 with its encoding and line-end flag. An accepted case must
// give exactly the stored bytes. A refused one must give a message containing them, so refusal
// rows hold only the message's opening words.
TEST(WindowsText, ConvertsTextAsTheInstallerShowsIt)
{
    struct Case {
        const char* what;
        std::string text;
        TextEncoding encoding;
        // When true, each LF, CR or CR LF becomes CR LF. So "a\n\rb" gives "a\r\n\r\nb", because
        // LF followed by CR is two line ends. When false, line ends pass through as given, as the
        // last row shows.
        bool crlf;
        std::string stored;  // expected bytes, or the start of the message when refused
        bool ok;
    } cases[] = {
        {"LF", "a\nb\n", TEXT_UTF8, true, "a\r\nb\r\n", true},
        {"CR", "a\rb\r", TEXT_UTF8, true, "a\r\nb\r\n", true},
        {"CR LF", "a\r\nb\r\n", TEXT_UTF8, true, "a\r\nb\r\n", true},
        {"mixed, with empty lines", "a\n\rb\r\n\nc\r\r\n", TEXT_UTF8, true, "a\r\n\r\nb\r\n\r\nc\r\n\r\n", true},
        {"no line end at the end", "last line", TEXT_UTF8, true, "last line", true},
        {"byte-order mark dropped", "\xEF\xBB\xBFHello\n", TEXT_UTF8, true, "Hello\r\n", true},
        {"byte-order mark inside is a character", "a\xEF\xBB\xBF", TEXT_UTF8, true,
         "line 1, column 2 holds an invisible character (U+FEFF), which Windows-1252 lacks", false},
        {"accented letters", "Caf\xC3\xA9 Noct\xC3\xBCrne \xC3\x85ngstr\xC3\xB6m", TEXT_UTF8, false,
         "Caf\xE9 Noct\xFCrne \xC5ngstr\xF6m", true},
        {"euro sign is 0x80", "\xE2\x82\xAC 5", TEXT_UTF8, false, "\x80 5", true},
        {"the other 0x80..0x9F letters", "\xC5\xA0\xC5\x93\xC5\xB8\xE2\x84\xA2", TEXT_UTF8, false, "\x8A\x9C\x9F\x99",
         true},
        {"no Windows-1252 form", "ok\nsee \xE4\xB8\xAD here", TEXT_UTF8, true,
         "line 2, column 5 holds \"\xE4\xB8\xAD\", which Windows-1252 lacks", false},
        {"a C1 control has no form either", "x\xC2\x81", TEXT_UTF8, false, "line 1, column 2 holds an invisible character (U+0081), which", false},
        {"not UTF-8", "caf\xE9", TEXT_UTF8, false, "line 1, column 4 holds a byte (0xE9) that is not UTF-8", false},
        {"overlong UTF-8", "\xC0\xAF", TEXT_UTF8, false, "line 1, column 1 holds a byte (0xC0) that is not UTF-8", false},
        {"UTF-8 surrogate", "\xED\xA0\x80", TEXT_UTF8, false, "line 1, column 1 holds a byte (0xED) that is not UTF-8", false},
        {"UTF-8 cut short", "ab\xC3", TEXT_UTF8, false, "line 1, column 3 holds a byte (0xC3) that is not UTF-8", false},
        {"NUL", std::string("line\r\nA\0B", 9), TEXT_UTF8, true, "line 2, column 2 holds a NUL byte", false},
        {"already Windows-1252", "caf\xE9 \x80\n", TEXT_WINDOWS_1252, true, "caf\xE9 \x80\r\n", true},
        {"Windows-1252 keeps a leading EF BB BF as letters", "\xEF\xBB\xBF", TEXT_WINDOWS_1252, false,
         "\xEF\xBB\xBF", true},
        {"byte Windows-1252 leaves undefined", "ab\x81", TEXT_WINDOWS_1252, false,
         "line 1, column 3 holds a byte (0x81) that is no character in Windows-1252", false},
        {"name: line ends kept as given", "a\rb", TEXT_UTF8, false, "a\rb", true},
    };
    // Columns count characters from 1. In "caf\xE9", three good letters come first, so the bad
    // byte is at column 4. In "a" followed by EF BB BF, the mark is not leading and counts as
    // column 2.
    for (const Case& c : cases) {
        std::string stored;
        TextProblem problem;
        bool ok = ToWindows1252(c.text, c.encoding, c.crlf, &stored, &problem);
        // ASSERT stops the whole test at the first case whose acceptance differs, and the printed
        // message shows why a conversion was refused.
        ASSERT_EQ(ok, c.ok) << c.what << ": " << problem.message;
        if (c.ok)
            EXPECT_EQ(stored, c.stored) << c.what;
        else
            EXPECT_NE(problem.message.find(c.stored), std::string::npos) << c.what << ": " << problem.message;
    }
}

TEST(WindowsText, StoredTextReadsBackAsUtf8)
{
    // Every byte converts back, and every character that has a form
    // converts there and back unchanged.
    std::string all;
    // Starts at 1 because ToWindows1252 refuses NUL, as the NUL row above shows.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    std::string utf8 = Windows1252ToUtf8(all);
    std::string again;
    TextProblem problem;
    std::string defined;
    // Leaves out the five bytes Windows-1252 does not define. Windows1252ToUtf8 turns them into C1
    // controls, which ToWindows1252 refuses (see the U+0081 row), so only the rest can make the
    // round trip.
    for (char c : all)
        if (std::string("\x81\x8D\x8F\x90\x9D").find(c) == std::string::npos)
            defined += c;
    ASSERT_TRUE(ToWindows1252(Windows1252ToUtf8(defined), TEXT_UTF8, false, &again, &problem)) << problem.message;
    EXPECT_EQ(again, defined);
    EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC");
    // The five undefined bytes become C1 controls: still valid UTF-8.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x9D"), "\xC2\x81\xC2\x9D");
    // Each lower-case letter maps to its capital, including those in 0x80..0x9F and 0xFF, which
    // becomes 0x9F. 0xF7 has no capital and stays as it is.
    EXPECT_EQ(UpperWindows1252("caf\xE9 \x9A\x9C\x9E\xFF \xF7"), "CAF\xC9 \x8A\x8C\x8E\x9F \xF7");
}

// A name shown in a caption is never refused: each byte that is not UTF-8
// and each character Windows-1252 lacks becomes one "?", and the
// characters after it stay.
TEST(WindowsText, NamesForShowingReplaceEachBadByteAlone)
{
    struct Case {
        std::string name, shown;
    } cases[] = {
        {"bad\xFF\xFEname", "bad??name"},
        {"lead\xF0then", "lead?then"},                    // a four-byte lead with nothing after it
        {"cut\xE2\x82", "cut??"},                          // a character cut short at the end
        {"half\xE2\x82x", "half??x"},                      // and in the middle
        {"caf\xC3\xA9 \xE2\x82\xAC" "5", "caf\xE9 \x80" "5"},  // characters that have a form
        {"\xE4\xB8\xADx", "?x"},                           // one that has none: one "?"
        {"over\xC0\xAFlong", "over??long"},                 // an overlong '/'
        {"surrogate\xED\xA0\x80.", "surrogate???."},
        {std::string("nul\0x", 5), "nul?x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToWindows1252Replacing(c.name), c.shown) << c.name;
    EXPECT_EQ(CaptionTitle(Utf8ToWindows1252Replacing("photos/bad\xFF\xFEname.png")), "bad??name");
}

namespace {

// One fresh folder and the options for a small build inside it.
struct Inputs {
    std::string dir;
    BuildOptions options;
};

// Writes a 0x600-byte stub and one 200-byte file. It sets storeRaw and points the output at
// out.exe in the same folder. Each caller therefore gets a build that succeeds unless its own
// changes break a rule.
Inputs MakeInputs()
{
    Inputs in;
    in.dir = MakeTempFolder("vmpack-text");
    StubLayout layout;
    layout.fileSize = 0x600;
    std::vector<uint8_t> stub = MakeStubImage(layout);
    std::ofstream(in.dir + "/stub.exe", std::ios::binary).write(reinterpret_cast<const char*>(stub.data()),
                                                                stub.size());
    std::ofstream(in.dir + "/file.bin") << std::string(200, 'f');
    in.options.stubPath = in.dir + "/stub.exe";
    in.options.outputPath = in.dir + "/out.exe";
    in.options.name = "Aurora";
    // One file serves as saver, data and uninstaller, since these tests judge only names and text.
    in.options.screenSaverPath = in.options.dataPath = in.options.uninstallerPath = in.dir + "/file.bin";
    in.options.storeRaw = true;
    return in;
}

// Returns unit joined times times; zero times gives an empty string.
std::string Repeat(const std::string& unit, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += unit;
    return text;
}

}  // namespace

// The limits count what is stored: the licence after CR LF and Windows-1252,
// the name after Windows-1252; the name rules are those every reader applies.
TEST(WindowsText, BuildCountsLimitsAfterConversionAndRefusesNamesWindowsRefuses)
{
    // Each "é" is two UTF-8 bytes but one stored byte. The 252-letter row therefore proves the
    // name limit counts stored characters, not typed bytes.
    const std::string accented251 = Repeat("\xC3\xA9", 251);  // 502 bytes typed, 251 stored
    // Licence limits are traced in stored bytes. "a\n" repeated 30000 times is 60000 bytes typed
    // but 90000 stored, so it is refused. "é" repeated 40000 times is 80000 typed but 40000
    // stored, so it is accepted. 21845 repeats of "a\n" store 65535 bytes and pass; one more "b"
    // makes 65536 and is refused.
    struct Case {
        const char* what;
        std::string name;
        std::string licence;  // "" for none
        // Each entry's path is left empty here and filled in below with the shared file.
        std::vector<MediaInput> media;
        bool ok;
        const char* message;  // part of the message when refused
    } cases[] = {
        {"licence under the limit only before conversion", "Aurora", Repeat("a\n", 30000), {}, false,
         "90000 bytes long as stored"},
        {"licence over the limit only before conversion", "Aurora", Repeat("\xC3\xA9", 40000), {}, true, ""},
        {"licence exactly at the limit once converted", "Aurora", Repeat("a\n", 21845), {}, true, ""},
        {"licence one byte over once converted", "Aurora", Repeat("a\n", 21845) + "b", {}, false, "65536 bytes"},
        {"licence with a character of no form", "Aurora", "fine\n\xE2\x98\x83", {}, false, "line 2, column 1"},
        {"licence with a NUL", "Aurora", std::string("a\0b", 3), {}, false, "NUL"},
        {"name of 251 accented letters", accented251, "", {}, true, ""},
        {"name of 252 accented letters", accented251 + "\xC3\xA9", "", {}, false, "252 characters long; at most 251"},
        {"name with no Windows-1252 form", "Snow \xE2\x98\x83", "", {}, false, "the screen-saver name holds \"\xE2\x98\x83\" (character 6), which Windows-1252 lacks"},
        {"name with an emoji", "Sunrise \xF0\x9F\x8C\x85", "", {}, false,
         "--name \"Sunrise \xF0\x9F\x8C\x85\": the screen-saver name holds \"\xF0\x9F\x8C\x85\" (character 9), which "
         "Windows-1252 lacks (the installer shows text as western Windows does): leave it out or write it another way"},
        {"name CON", "CON", "", {}, false, "reserves"},
        {"name con.txt", "con.txt", "", {}, false, "reserves"},
        {"name Lpt9", "Lpt9", "", {}, false, "reserves"},
        {"name COM1 with blanks before the dot", "COM1  .old", "", {}, false, "reserves"},
        {"name CONSOLE is fine", "CONSOLE", "", {}, true, ""},
        {"name COM10 is fine", "COM10", "", {}, true, ""},
        {"suffix with a quote", "Aurora", "", {{"", ".W\"V", '_', "--media q"}}, false, "holds '\"'"},
        {"suffix with a question mark", "Aurora", "", {{"", ".W?V", '_', "--media q"}}, false, "holds '?'"},
        {"suffix ending in a dot", "Aurora", "", {{"", ".WAV.", '_', "--media q"}}, false, "ends in a dot"},
        {"suffix of 15 accented letters", "Aurora", "", {{"", Repeat("\xC3\x89", 15), '_', "--media q"}}, true, ""},
        {"destinations that differ only in case", "JUK_0001", "", {{"", ".DAT", '_', "--media c"}}, false,
         "JUK_0001.DAT, which differs from JUK_0001.dat (the data file) only in case"},
        {"accented destinations that differ only in case", "JUK_0001\xC3\xA9", "",
         {{"", "\xC3\x89.DAT", '_', "--media c"}}, false, "only in case"},
        {"same name, other number", "JUK_0002", "", {{"", ".DAT", '_', "--media c"}}, true, ""},
    };
    for (const Case& c : cases) {
        Inputs in = MakeInputs();
        // The name replaces the default "Aurora" for every case, including the reserved-name rows.
        // CON, con.txt, Lpt9 and "COM1  .old" are refused, while CONSOLE and COM10 are accepted.
        in.options.name = c.name;
        // An empty licence in the table means no licence option is given at all.
        if (!c.licence.empty()) {
            in.options.licencePath = in.dir + "/licence.txt";
            std::ofstream(in.options.licencePath, std::ios::binary) << c.licence;
        }
        in.options.media = c.media;
        for (MediaInput& m : in.options.media)
            m.path = in.dir + "/file.bin";
        std::vector<BuiltRecord> built;
        Failure failure;
        // BuildInstaller either writes out.exe and fills built, or fills failure.
        bool ok = BuildInstaller(in.options, &built, &failure);
        EXPECT_EQ(ok, c.ok) << c.what << ": " << failure.message;
        if (!c.ok) {
            // Every refusal in this table is a usage error, so the failure kind must map to
            // EXIT_USAGE.
            EXPECT_EQ(ExitStatusOf(failure.kind), EXIT_USAGE) << c.what;
            EXPECT_NE(failure.message.find(c.message), std::string::npos) << c.what << ": " << failure.message;
            // A refused build must leave no installer behind. MakeInputs gives each case a fresh
            // folder, so an earlier case's out.exe cannot hide a leftover.
            EXPECT_NE(access(in.options.outputPath.c_str(), F_OK), 0) << c.what;
        }
    }
}

// What list shows is the stored text read back as UTF-8, from a package
// whose name and licence were typed in UTF-8.
TEST(WindowsText, StoredNameAndLicenceReadBack)
{
    Inputs in = MakeInputs();
    in.options.name = "Caf\xC3\xA9 \xE2\x82\xAC";
    in.options.licencePath = in.dir + "/licence.txt";
    // The leading byte-order mark is dropped; LF, CR and CR LF each become CR LF; "é" becomes
    // 0xE9. The result is the licence expected below.
    std::ofstream(in.options.licencePath, std::ios::binary) << "\xEF\xBB\xBFLine one\nLine \xC3\xA9\rEnd\r\n";
    std::vector<BuiltRecord> built;
    Failure failure;
    ASSERT_TRUE(BuildInstaller(in.options, &built, &failure)) << failure.message;
    PackageView view;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ReadWholeFile(in.options.outputPath, &bytes, &error));
    MemorySource memory;
    // Parses the whole installer from the bytes in memory rather than from the file.
    ASSERT_EQ(ReadPackageView(MakeMemorySource(&memory, bytes.data(), bytes.size()), &view), PACKAGE_OK);
    // The view holds the stored Windows-1252 bytes: "é" is 0xE9 and the euro sign is 0x80.
    EXPECT_EQ(view.name, "Caf\xE9 \x80");
    EXPECT_EQ(view.licence, "Line one\r\nLine \xE9\r\nEnd\r\n");
    // RecordFileNameOf gives the name back in UTF-8, here the screen-saver name followed by ".dat"
    // for record 1.
    EXPECT_EQ(RecordFileNameOf(view, 1), "Caf\xC3\xA9 \xE2\x82\xAC.dat");
}
