// The table of build settings: every key reads its values and refuses a
// bad one with its rule, the build file's reader names the line at fault,
// and what the writer writes reads back the same, every setting included.
#include <gtest/gtest.h>

#include <set>

#include "request/build_file.h"
#include "request/build_settings.h"

namespace {

// Wraps ReadBuildFile over the string's bytes and names the input "b.ini", which is why every
// expected reader message in these tests begins with "b.ini:" and a line number.
bool Read(const std::string& text, BuildSpec* spec, Failure* failure)
{
    return ReadBuildFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "b.ini", nullptr, spec,
                         failure);
}

// The settings' values written back, in one line each, to compare specs.
std::string Written(const BuildSpec& spec)
{
    std::string text;
    Failure failure;
    // EXPECT_TRUE only records a failed write; the text is still returned, so a later comparison
    // fails as well. The expected lines below show the writer ends each line with CR LF.
    EXPECT_TRUE(WriteBuildFile(spec, &text, &failure)) << failure.message;
    return text;
}

}  // namespace

// One good and one bad value of every key, read in its section: the good
// one is written back as given (in its usual spelling), the bad one is
// refused with the key's rule and the line.
TEST(BuildSettings, EveryKeyReadsItsValueAndRefusesABadOne)
{
    // Each case has a raw value, the spelling the writer gives back, a refused value and the rule
    // text. For example, "Windows-1252" comes back as "windows-1252", "ON" as "yes", and
    // "3840X2160" as "3840x2160". A null bad value means the key takes any text, and its rule is
    // then the empty string.
    const struct {
        const char* section;
        const char* key;
        const char* value;
        const char* written;  // as the writer gives it back
        const char* bad;      // nullptr: any text is taken
        const char* rule;
    } cases[] = {
        {"package", "stub", "win/vminst.exe", "win/vminst.exe", nullptr, ""},
        {"package", "output", "out/Aurora Setup.exe", "out/Aurora Setup.exe", nullptr, ""},
        {"package", "name", "Aurora", "Aurora", nullptr, ""},
        {"package", "licence", "licence.txt", "licence.txt", nullptr, ""},
        {"package", "saver", "Aurora.scr", "Aurora.scr", nullptr, ""},
        {"package", "data", "aurora.dat", "aurora.dat", nullptr, ""},
        {"package", "uninstaller", "UNINSTAL.EXE", "UNINSTAL.EXE", nullptr, ""},
        {"package", "media_base", "18", "18", "65536", "a number from 0 to 65535"},
        {"package", "level", "fast", "fast", "slow", "fast, normal or best"},
        {"package", "encoding", "Windows-1252", "windows-1252", "latin-9", "utf-8 or windows-1252"},
        {"package", "sign_command", "signer {file}", "signer {file}", nullptr, ""},
        {"package", "sign_timeout", "30", "30", "0", "a number of seconds from 1 to 86400"},
        {"package", "store", "ON", "yes", "maybe", "true/false, yes/no, on/off or 1/0"},
        {"media", "file", "intro, part 1.mpg", "intro, part 1.mpg", nullptr, ""},
        {"media", "suffix", ".MPG", ".MPG", nullptr, ""},
        {"media", "kind", "juke", "juke", "jukebox", "juk_, juke or file"},
        {"slideshow", "pictures", "pictures", "pictures", nullptr, ""},
        {"slideshow", "sounds", "sounds/tune.wav", "sounds/tune.wav", nullptr, ""},
        {"slideshow", "seconds", "12", "12", "2.5", "a whole number of seconds from 1 to 3600"},
        {"slideshow", "fade", "off", "no", "maybe", "true/false, yes/no, on/off or 1/0"},
        {"slideshow", "sound", "0", "no", "2", "true/false, yes/no, on/off or 1/0"},
        {"slideshow", "random", "yes", "shuffle", "often", "true/false, yes/no, on/off or 1/0"},
        {"slideshow", "portrait", "black", "black", "wide", "fill or black"},
        {"slideshow", "screens", "same", "same", "all", "each or same"},
        {"slideshow", "order", "shuffle", "shuffle", "random", "sequence or shuffle"},
        {"slideshow", "caption", "both", "both", "title", "none, date, name or both"},
        {"slideshow", "motion", "gentle", "gentle", "wild", "none or gentle"},
        {"slideshow", "fit", "3840X2160", "3840x2160", "3840x0", "WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160)"},
        {"slideshow", "skip_unusable", "true", "yes", "sometimes", "true/false, yes/no, on/off or 1/0"},
    };
    // Holds "section key" pairs so the last loop can check that every entry in BuildSettings() has
    // a case here.
    std::set<std::string> tested;
    for (const auto& c : cases) {
        tested.insert(std::string(c.section) + " " + c.key);
        // A [media] section needs its file; a slideshow, its pictures.
        std::string before = std::string(c.section) == "media" && std::string(c.key) != "file" ? "file = x.wav\n" : "";
        std::string text = "[" + std::string(c.section) + "]\n" + before + c.key + " = " + c.value + "\n";
        BuildSpec spec;
        Failure failure;
        ASSERT_TRUE(Read(text, &spec, &failure)) << c.key << ": " << failure.message;
        // "random" is written as the order it names.
        std::string line = std::string(std::string(c.key) == "random" ? "order" : c.key) + " = " + c.written + "\r\n";
        EXPECT_NE(Written(spec).find(line), std::string::npos) << c.key << "\n" << Written(spec);
        // Turns the section text into the enum FindBuildSetting takes. Anything other than package
        // or media is taken as the slideshow section.
        const BuildSetting* setting = FindBuildSetting(
            std::string(c.section) == "package" ? SECTION_PACKAGE
            : std::string(c.section) == "media" ? SECTION_MEDIA : SECTION_SLIDESHOW, c.key);
        ASSERT_NE(setting, nullptr) << c.key;
        // The same rule text appears in the file refusal and in the flag refusal checked below, so
        // one string serves both checks.
        EXPECT_EQ(SettingRule(*setting), c.rule) << c.key;
        if (c.bad == nullptr)
            continue;
        // A fresh spec, so the refused read starts from defaults. The failure is reused, and its
        // message must be replaced by this read's refusal.
        BuildSpec refused;
        std::string badText = "[" + std::string(c.section) + "]\n" + before + c.key + " = " + c.bad + "\n";
        EXPECT_FALSE(Read(badText, &refused, &failure)) << c.key;
        EXPECT_EQ(failure.kind, FAULT_REQUEST);
        // For example, kind = jukebox in [media] gives: b.ini:3: kind must be juk_, juke or file,
        // not "jukebox".
        EXPECT_EQ(failure.message, "b.ini:" + std::to_string(before.empty() ? 2 : 3) + ": " + c.key + " must be " +
                                       c.rule + ", not \"" + c.bad + "\"");
        // A refused command-line flag quotes the bad value and states the same rule, prefixed by
        // "build: " and the setting's long flag.
        EXPECT_EQ(FlagRefusal(*setting, c.bad),
                  "build: " + LongFlag(*setting) + " \"" + c.bad + "\" must be " + c.rule);
    }
    // Any setting in the table without a case above fails here, naming its key.
    for (const BuildSetting& s : BuildSettings())
        EXPECT_EQ(tested.count(std::string(SectionName(s.section)) + " " + s.key), 1u) << s.key << " is not tested";
}

// The reader refuses what would otherwise be taken wrongly, naming the line.
TEST(BuildSettings, TheReaderNamesTheLineAtFault)
{
    // Each expected message is a prefix of the real one, so the reader may add more after it. For
    // example, the first case may go on to list the known keys.
    const struct {
        std::string text;
        const char* said;
    } cases[] = {
        {"[package]\nname = A\ncolour = blue\n", "b.ini:3: unknown key \"colour\" in [package]"},
        {"[slideshow]\ncolour = red\n",
         "b.ini:2: unknown key \"colour\" in [slideshow] (pictures, sounds, seconds, fade, sound, random, portrait, "
         "screens, order, caption, motion, fit, skip_unusable)"},
        {"[media]\ncolour = red\n", "b.ini:2: unknown key \"colour\" in [media] (file, suffix or kind)"},
        {"[package]\nname = A\nname = B\n", "b.ini:3: \"name\" in [package] is given twice (first at line 2)"},
        {"[package]\nlicence = a.txt\nlicense = b.txt\n", "b.ini:3: \"license\" in [package] is given twice"},
        {"[package]\nname = A\n[package]\n", "b.ini:3: the section [package] is given twice (first at line 1)"},
        {"[slideshow]\nfit = 10x10\nfit = 20x20\n", "b.ini:3: \"fit\" in [slideshow] is given twice"},
        {"[package]\n[media]\nsuffix = .WAV\n[media]\nfile = x\n", "b.ini:2: this [media] section has no \"file =\" line"},
        {"[media]\nfile = a\nfile = b\n", "b.ini:3: \"file\" is given twice in one [media] section"},
        {"name = A\n", "b.ini:1: \"name\" comes before the first section"},
        {"[colours]\nred = 1\n", "b.ini:2: unknown section [colours] (package, media or slideshow)"},
        {"[package]\njust words\n", "b.ini:2: not a valid INI line"},
        {"[package]\nname = " + std::string(200, 'n') + "\n",
         "b.ini:2: the line is longer than 198 characters"},
    };
    for (const auto& c : cases) {
        BuildSpec spec;
        Failure failure;
        EXPECT_FALSE(Read(c.text, &spec, &failure)) << c.text;
        // rfind with start position 0 matches only at index 0, so this checks that the message
        // starts with the expected text.
        EXPECT_EQ(failure.message.rfind(c.said, 0), 0u) << failure.message;
    }
    // What the reader has always let by: a byte-order mark, CR LF, blanks,
    // comments, quotes, a value cut at ";", short lines, pictures repeated.
    BuildSpec spec;
    Failure failure;
    // The input holds a UTF-8 byte-order mark, CR LF endings, ";" and "#" comment lines, a
    // double-quoted value with blanks inside, a trailing "; the name" that is cut off, a bare line
    // "x", and pictures given twice. All of these must read without failure.
    ASSERT_TRUE(Read("\xEF\xBB\xBF; a project\r\n[package]\r\n  name  =  \"  Aurora \" ; the name\r\n# more\r\nx\r\n"
                     "[slideshow]\r\npictures = a\r\npictures = 'b'\r\n",
                     &spec, &failure))
        << failure.message;
    EXPECT_EQ(spec.name, "  Aurora ");
    // The origin records the file, the line (3, counting the comment line) and the key, in the
    // same form as the refusal messages.
    EXPECT_EQ(spec.nameOrigin, "b.ini:3: name");
    EXPECT_EQ(spec.picturePaths, (std::vector<std::string>{"a", "b"}));
}

// A spec with every setting away from its default, written and read
// again, is the same spec; so is one with none, and values with blanks
// and quotes at their ends. A value no build file can hold is refused.
TEST(BuildSettings, WhatTheWriterWritesReadsBackTheSame)
{
    // Each field is set away from its default. The name has blanks at both ends and accented
    // letters, and the licence path has quotes at both ends; the round trip has to keep these
    // exactly.
    BuildSpec every;
    every.stubPath = "win/vminst.exe";
    every.outputPath = "Été Setup.exe";
    every.name = " Été à Nice ";
    every.licencePath = "\"licence.txt\"";
    every.screenSaverPath = "Aurora.scr";
    every.dataPath = "aurora.dat";
    every.uninstallerPath = "UNINSTAL.EXE";
    // The second media input has a zero kind marker where the first has a space. Both markers must
    // come back unchanged.
    every.media = {MediaInput{"intro, part 1.mpg", ".MPG", ' ', ""}, MediaInput{"chime.wav", "", 0, ""}};
    every.mediaNumberBase = 0;
    every.level = ENCODE_NORMAL;
    every.storeRaw = true;
    every.encoding = TEXT_WINDOWS_1252;
    every.signCommand = "signer -in {in} -out {out}";
    every.signTimeout = 30;
    every.picturePaths = {"pictures", "more/a.jpg"};
    every.soundPaths = {"sounds/tune.wav"};
    every.slideshow.seconds = 9;
    every.slideshow.fade = false;
    every.slideshow.sound = false;
    every.slideshow.randomOrder = true;
    every.slideshow.portrait = PORTRAIT_BLACK;
    every.slideshow.screens = SCREENS_SAME;
    every.slideshow.caption = CAPTION_BOTH;
    every.slideshow.motion = MOTION_GENTLE;
    every.skipUnusable = true;
    every.fit = FitBox{3840, 2160};
    // Both the spec with every setting and the default spec are written, read back and written
    // again. The second write must equal the first, so the writer's output is stable under a read.
    for (const BuildSpec& spec : {every, BuildSpec()}) {
        std::string text = Written(spec);
        BuildSpec back;
        Failure failure;
        ASSERT_TRUE(Read(text, &back, &failure)) << failure.message << "\n" << text;
        // Comparing the written text covers every setting. The field checks after it name which
        // one differs if the texts do not match.
        EXPECT_EQ(Written(back), text);
        EXPECT_EQ(back.name, spec.name);
        EXPECT_EQ(back.licencePath, spec.licencePath);
        EXPECT_EQ(back.fit.width, spec.fit.width);
        EXPECT_EQ(back.fit.height, spec.fit.height);
        EXPECT_EQ(back.skipUnusable, spec.skipUnusable);
        EXPECT_EQ(back.slideshow.randomOrder, spec.slideshow.randomOrder);
        ASSERT_EQ(back.media.size(), spec.media.size());
        for (size_t i = 0; i < spec.media.size(); ++i) {
            EXPECT_EQ(back.media[i].path, spec.media[i].path);
            EXPECT_EQ(back.media[i].suffix, spec.media[i].suffix);
            EXPECT_EQ(back.media[i].kindMarker, spec.media[i].kindMarker);
        }
    }
    // fit is written with a lowercase x, and booleans such as skip_unusable are written as yes.
    EXPECT_NE(Written(every).find("fit = 3840x2160\r\n"), std::string::npos);
    EXPECT_NE(Written(every).find("skip_unusable = yes\r\n"), std::string::npos);
    const struct {
        std::string name;
        const char* said;
    } refused[] = {
        {"Rock; Roll", "name = Rock; Roll: a build file cannot hold \";\""},
        {"Two\nLines", "a build file cannot hold a control character"},
        {std::string(195, 'n'), "the line is longer than 198 characters"},
    };
    for (const auto& r : refused) {
        BuildSpec spec;
        spec.name = r.name;
        std::string text;
        Failure failure;
        // Only the message's substring is checked, so the writer may add context around it. For
        // example, the ";" case names the whole line "name = Rock; Roll".
        EXPECT_FALSE(WriteBuildFile(spec, &text, &failure)) << r.name;
        EXPECT_NE(failure.message.find(r.said), std::string::npos) << failure.message;
    }
}
