// The words an author types on a first try: the installer's file name
// when none or no extension is given, and the option meant by a slip.
#include <gtest/gtest.h>

#include "package/installer_file_name.h"
#include "request/word_suggestion.h"

// The default name is the title exactly as given, spaces and digits kept, followed by "
// Setup.exe".
TEST(InstallerFileName, GetsItsDefaultAndItsExtension)
{
    EXPECT_EQ(DefaultInstallerFileName("Family Photos 2024"), "Family Photos 2024 Setup.exe");
    // Each row pairs a typed name with the name written: ".exe" is added when the last path part
    // has no extension, and a bare trailing dot becomes ".exe".
    const struct {
        const char* given;
        const char* written;
    } cases[] = {
        {"t", "t.exe"},           {"t.", "t.exe"},         {"out/t", "out/t.exe"},
        {"a.b/t", "a.b/t.exe"},   {"C:\\a.b\\t", "C:\\a.b\\t.exe"},
        {"t.bin", "t.bin"},       {"Setup.EXE", "Setup.EXE"}, {".hidden", ".hidden.exe"},
        {"..", ".."},             {"out/", "out/"},
    };
    // Dots in a directory (after "/" or "\") and a leading dot are not an extension; an existing
    // extension is kept in any case, and ".." or "out/" stay as typed.
    for (const auto& c : cases)
        EXPECT_EQ(WithInstallerExtension(c.given), c.written) << c.given;
}

TEST(WordSuggestion, NamesOnlyANearSlip)
{
    // A word one letter added or dropped, or in another case, gets the known option; "--colour",
    // "--x" and the empty word get an empty string.
    const std::vector<std::string> known = {"--caption", "--fade", "--fit", "--order", "--output", "--seconds"};
    const struct {
        const char* typed;
        const char* meant;
    } cases[] = {
        {"--captions", "--caption"}, {"--CAPTION", "--caption"}, {"--secnds", "--seconds"},
        {"--fad", "--fade"},         {"--colour", ""},           {"--x", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClosestKnownWord(c.typed, known), c.meant) << c.typed;
    // An exact 100-character match still gets no suggestion.
    EXPECT_EQ(ClosestKnownWord(std::string(100, 'a'), {std::string(100, 'a')}), "") << "a long word is no slip";
}
