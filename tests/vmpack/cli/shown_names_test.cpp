// A name holds whatever its file system allows; what vmpack prints shows
// the characters that would act on a terminal (escapes, carriage returns,
// direction overrides) as text, in every message, report and listing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "text/shown_text.h"
#include "slideshow_input.h"
#include "stub_image.h"
#include "temp_folder.h"
#include "test_pictures.h"
#include "vmpack_program.h"

namespace {

// A name that would retitle the terminal, colour it red, go back to the
// start of the line and show the rest backwards; and how it is shown.
const std::string kOdd = "n\x1b]0;pwned\x07\x1b[31m\r\xE2\x80\xAEgpj-\xC3\xA9";
const std::string kShown = "n\\x1b]0;pwned\\x07\\x1b[31m\\r\\u202egpj-\xC3\xA9";

bool ActsOnTerminal(const std::string& text)
{
    // Escape, carriage return and bell are single bytes, so find_first_of catches any of them; the
    // override is a three-byte sequence and needs a find of its own. Text such as "\x1b" written
    // out with a backslash matches neither.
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
    // Only the D and J names exist: the M name used later is missing, so that build is refused,
    // and the J file holds plain text, so list, verify and extract refuse it as an installer.
    WriteAll(dir + "/D" + kOdd + ".bin", std::string(300, 'd'));
    WriteAll(dir + "/J" + kOdd + ".exe", "no installer");
    WriteAll(dir + "/" SLIDESHOW_SAVER_FILE_NAME, std::string(3000, 'Z'));
    WriteAll(dir + "/" STUB_UNINSTALLER_FILE_NAME, std::string(2000, 'u'));
    mkdir((dir + "/roll").c_str(), 0755);
    std::vector<uint8_t> png = Png(4, 4);
    WriteAll(dir + "/roll/a.png", std::string(png.begin(), png.end()));
    // Not a picture, so --skip-unusable leaves it out and names it in the report.
    WriteAll(dir + "/roll/bad" + kOdd + ".png", "no picture");
    const std::vector<std::string> build = {"build", "--stub", "stub.exe", "--name", "Aurora", "--saver", "saver.scr",
                                            "--uninstaller", "uninst.exe", "--level", "fast"};
    // Takes the extra arguments by value and puts the shared build arguments in front of them.
    auto with = [&build](std::vector<std::string> more) {
        more.insert(more.begin(), build.begin(), build.end());
        return more;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        // False means the name is looked for on stderr.
        bool onStdout;       // where the name is shown
        // A substring that must appear in that stream.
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
    // The cases run in order and share dir: good.exe comes from the first case and feeds the
    // extracts, and the second extract into the same folder is refused because the first one's
    // files are already there.
    for (const Case& c : cases) {
        Outcome run = RunVmpackIn(LinuxVmpack(), dir, c.args);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        // Both outputs pass through ShownText so a failing test's own report shows the bytes as
        // text.
        EXPECT_NE((c.onStdout ? run.out : run.err).find(c.shown), std::string::npos)
            << c.what << ":\n" << ShownText(run.out) << "\n" << ShownText(run.err);
        EXPECT_FALSE(ActsOnTerminal(run.out)) << c.what << ": " << ShownText(run.out);
        EXPECT_FALSE(ActsOnTerminal(run.err)) << c.what << ": " << ShownText(run.err);
    }
}
