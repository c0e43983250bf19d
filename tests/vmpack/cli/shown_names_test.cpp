// A name holds whatever its file system allows; what vmpack prints shows
// the characters that would act on a terminal (escapes, carriage returns,
// direction overrides) as text, in every message, report and listing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "shown_text.h"
#include "slideshow_input.h"
#include "stub_image.h"
#include "temp_folder.h"
#include "test_pictures.h"
#include "vmpack_program.h"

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

namespace {

// A name that would retitle the terminal, colour it red, go back to the
// start of the line and show the rest backwards; and how it is shown.
const std::string kOdd = "n\x1b]0;pwned\x07\x1b[31m\r\xE2\x80\xAEgpj-\xC3\xA9";
const std::string kShown = "n\\x1b]0;pwned\\x07\\x1b[31m\\r\\u202egpj-\xC3\xA9";

bool ActsOnTerminal(const std::string& text)
{
    return text.find_first_of("\x1b\r\x07") != std::string::npos || text.find("\xE2\x80\xAE") != std::string::npos;
}

}  // namespace

TEST(ShownText, ANameWithEscapesIsShownInEveryMessage)
{
    std::string dir = MakeTempFolder("vmpack-shown");
    StubLayout layout;
    layout.fileSize = 0x600;
    std::vector<uint8_t> stub = MakeStubImage(layout);
    WriteAll(dir + "/stub.exe", std::string(stub.begin(), stub.end()));
    WriteAll(dir + "/saver.scr", std::string(3000, 's'));
    WriteAll(dir + "/uninst.exe", std::string(400, 'u'));
    WriteAll(dir + "/D" + kOdd + ".bin", std::string(300, 'd'));
    WriteAll(dir + "/J" + kOdd + ".exe", "no installer");
    WriteAll(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    WriteAll(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    mkdir((dir + "/roll").c_str(), 0755);
    std::vector<uint8_t> png = Png(4, 4);
    WriteAll(dir + "/roll/a.png", std::string(png.begin(), png.end()));
    WriteAll(dir + "/roll/bad" + kOdd + ".png", "no picture");
    const std::vector<std::string> build = {"build", "--stub", "stub.exe", "--name", "Aurora", "--saver", "saver.scr",
                                            "--uninstaller", "uninst.exe", "--level", "fast"};
    auto with = [&build](std::vector<std::string> more) {
        more.insert(more.begin(), build.begin(), build.end());
        return more;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        bool onStdout;       // where the name is shown
        std::string shown;   // how
    } cases[] = {
        {"the build's listing", with({"--data", "D" + kOdd + ".bin", "-o", "good.exe"}), 0, true,
         "D" + kShown + ".bin"},
        {"the build's last line", with({"--data", "D" + kOdd + ".bin", "-o", "O" + kOdd + ".exe"}), 0, true,
         "wrote O" + kShown + ".exe"},
        {"a build's refusal", with({"--data", "M" + kOdd + ".bin", "-o", "m.exe"}), 2, false,
         "vmpack: M" + kShown + ".bin: "},
        {"the left-out report",
         {"build", "--stub", "stub.exe", "--name", "S", "--pictures", "roll", "--skip-unusable", "-o", "s.exe"}, 0,
         false, "      roll/bad" + kShown + ".png"},
        {"list's refusal", {"list", "J" + kOdd + ".exe"}, 2, false, "vmpack: J" + kShown + ".exe: "},
        {"verify's refusal", {"verify", "J" + kOdd + ".exe"}, 2, false, "vmpack: J" + kShown + ".exe: "},
        {"extract's listing", {"extract", "good.exe", "-o", "X" + kOdd}, 0, true, "X" + kShown + "/"},
        {"extract's refusal", {"extract", "J" + kOdd + ".exe"}, 2, false, "vmpack: J" + kShown + ".exe: "},
        {"extract's refusal of a file in the way", {"extract", "good.exe", "-o", "X" + kOdd}, 2, false,
         "vmpack: X" + kShown + "/"},
    };
    for (const Case& c : cases) {
        Outcome run = RunVmpackIn(LinuxVmpack(), dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_NE((c.onStdout ? run.out : run.err).find(c.shown), std::string::npos)
            << c.what << ":\n" << ShownText(run.out) << "\n" << ShownText(run.err);
        EXPECT_FALSE(ActsOnTerminal(run.out)) << c.what << ": " << ShownText(run.out);
        EXPECT_FALSE(ActsOnTerminal(run.err)) << c.what << ": " << ShownText(run.err);
    }
}
