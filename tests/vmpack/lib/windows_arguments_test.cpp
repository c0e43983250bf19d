// The quoting a Windows program's command line needs, checked on the bytes
// natively: Wine's reading of a command line is close to Windows' but is
// not the proof. The reader below follows the documented rules for the
// arguments after the program name (2n backslashes before a quote give n
// and the quote opens or closes; 2n+1 give n and a plain quote; other
// backslashes are plain; blanks and tabs outside quotes separate).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/windows_arguments.h"

namespace {

std::vector<std::string> ReadArguments(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i == line.size())
            break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                    word += '"';
                else
                    quoted = !quoted;
                ++i;
            } else {
                word.append(backslashes, '\\');
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')))
                    word += line[i++];
            }
        }
        words.push_back(word);
    }
    return words;
}

}  // namespace

TEST(WindowsArguments, QuotedAsWindowsProgramsReadThem)
{
    struct Case {
        const char* word;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"C:\\no\\blanks\\", "C:\\no\\blanks\\"},
        {"%OS%&x|y", "%OS%&x|y"},
    };
    for (const Case& c : cases) {
        std::string quoted = QuoteWindowsArgument(c.word);
        EXPECT_EQ(quoted, c.quoted) << c.word;
        EXPECT_EQ(ReadArguments(quoted), std::vector<std::string>{c.word}) << c.word;
    }
}

TEST(WindowsArguments, EveryWordOfACommandLineComesBackWhole)
{
    const std::vector<std::string> words = {
        "C:\\Program Files (x86)\\Kits\\signtool.exe", "sign", "", "x{out}$(touch PWN)y.exe",
        "C:\\w\\\" & mkdir PWN & \"", "tab\there", "ends in \\", "\\\\server\\share\\a b\\"};
    std::string line = WindowsCommandLine(words);
    // The program name is read up to its closing quote, with no backslash rule.
    ASSERT_EQ(line.rfind("\"C:\\Program Files (x86)\\Kits\\signtool.exe\" ", 0), 0u) << line;
    std::string rest = line.substr(words[0].size() + 3);
    EXPECT_EQ(ReadArguments(rest), std::vector<std::string>(words.begin() + 1, words.end())) << line;
}

// Windows runs a batch file through the command interpreter, whatever the
// argument vector: the signing tool refuses one by the name Windows would
// see, however it is spelled.
TEST(WindowsArguments, BatchFilesAreKnownByTheNameWindowsSees)
{
    struct Case {
        const char* program;
        bool batch;
    } cases[] = {
        {"sign.cmd", true},
        {"SIGN.BAT", true},
        {"C:\\Tools\\sign.Cmd", true},
        {"C:/R&D/sign.bat", true},
        {"sign.cmd.", true},
        {"sign.cmd . .", true},
        {"sign.cmd::$DATA", true},
        {"C:sign.bat", true},
        {".cmd", true},
        {"signtool.exe", false},
        {"signtool", false},
        {"sign.cmd.exe", false},
        {"C:\\x.cmd\\signtool.exe", false},
        {"cmd", false},
        {"sign.cm", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWindowsBatchFile(c.program), c.batch) << c.program;
}
