// The slideshow saver's data file, as vmpack writes it and the saver reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fit_rect.h"
#include "format/playlist.h"

namespace {

// Reads a whole data file held in a string, passing its exact length so that embedded NUL bytes
// reach the parser.
Playlist Parse(const std::string& text)
{
    return ParsePlaylist(text.data(), text.size());
}

}  // namespace

TEST(Playlist, WrittenFileReadsBack)
{
    SlideshowSettings settings;
    settings.seconds = 12;
    settings.fade = false;
    settings.sound = false;
    settings.randomOrder = true;
    settings.portrait = PORTRAIT_BLACK;
    settings.screens = SCREENS_SAME;
    settings.caption = CAPTION_BOTH;
    settings.motion = MOTION_GENTLE;
    std::vector<std::string> pictures = {"FILE0001.PNG", "FILE0002.JPEG"}, sounds = {"JUK_0003.WAV"};
    std::vector<std::string> titles = {"Harbour at dawn", ""};
    // Lines end in CR LF; a title line appears only for a picture with a nonempty title and is
    // keyed by that picture's name, so the second picture gets none.
    std::string text = WritePlaylist(settings, pictures, sounds, titles);
    // The keys every saver reads come first, as they always did.
    EXPECT_EQ(text, "[slideshow]\r\nseconds=12\r\nfade=no\r\nsound=no\r\nrandom=yes\r\n"
                    "portrait=black\r\nscreens=same\r\ncaption=both\r\nmotion=gentle\r\n"
                    "title.FILE0001.PNG=Harbour at dawn\r\n"
                    "[pictures]\r\nFILE0001.PNG\r\nFILE0002.JPEG\r\n[sounds]\r\nJUK_0003.WAV\r\n");
    Playlist read = Parse(text);
    EXPECT_EQ(read.status, PLAYLIST_OK) << read.problem;
    EXPECT_EQ(read.settings.seconds, 12u);
    EXPECT_FALSE(read.settings.fade);
    EXPECT_FALSE(read.settings.sound);
    EXPECT_TRUE(read.settings.randomOrder);
    EXPECT_EQ(read.settings.portrait, PORTRAIT_BLACK);
    EXPECT_EQ(read.settings.screens, SCREENS_SAME);
    EXPECT_EQ(read.settings.caption, CAPTION_BOTH);
    EXPECT_EQ(read.settings.motion, MOTION_GENTLE);
    EXPECT_EQ(read.pictures, pictures);
    EXPECT_EQ(read.sounds, sounds);
    // Titles come back as one entry per picture, empty where the file had no title line.
    EXPECT_EQ(read.titles, titles);
}

// A data file as vmpack wrote it before portraits, monitors, captions and
// motion could be chosen: it reads with their defaults.
TEST(Playlist, AnOldDataFileReadsWithTheNewDefaults)
{
    const std::string old = "[slideshow]\r\nseconds=4\r\nfade=yes\r\nsound=no\r\nrandom=yes\r\n"
                            "[pictures]\r\nFILE0001.JPG\r\nFILE0002.PNG\r\n[sounds]\r\n";
    // Without the newer keys or any title lines the reader fills in fill, each, none and none, and
    // an empty title for each of the two pictures.
    Playlist read = Parse(old);
    ASSERT_EQ(read.status, PLAYLIST_OK) << read.problem;
    EXPECT_EQ(read.settings.seconds, 4u);
    EXPECT_TRUE(read.settings.randomOrder);
    EXPECT_EQ(read.settings.portrait, PORTRAIT_FILL);
    EXPECT_EQ(read.settings.screens, SCREENS_EACH);
    EXPECT_EQ(read.settings.caption, CAPTION_NONE);
    EXPECT_EQ(read.settings.motion, MOTION_NONE);
    EXPECT_EQ(read.titles, (std::vector<std::string>{"", ""}));
}

// Every word of every setting, read from the data file (and so from the
// build options, INI files and the studio, which share ParseChoice) and
// written back as the same word; any other word damages the file.
TEST(Playlist, SettingsChosenAmongWords)
{
    // Each row names a key, one of its words, the field that word sets and the value it must give.
    struct Case {
        const char* key;
        const char* word;
        uint8_t SlideshowSettings::*field;  // nullptr: the order
        int value;
    } cases[] = {
        {"portrait", "fill", &SlideshowSettings::portrait, PORTRAIT_FILL},
        {"portrait", "black", &SlideshowSettings::portrait, PORTRAIT_BLACK},
        {"screens", "each", &SlideshowSettings::screens, SCREENS_EACH},
        {"screens", "same", &SlideshowSettings::screens, SCREENS_SAME},
        {"order", "sequence", nullptr, 0},
        {"order", "shuffle", nullptr, 1},
        {"caption", "none", &SlideshowSettings::caption, CAPTION_NONE},
        {"caption", "date", &SlideshowSettings::caption, CAPTION_DATE},
        {"caption", "name", &SlideshowSettings::caption, CAPTION_NAME},
        {"caption", "both", &SlideshowSettings::caption, CAPTION_BOTH},
        {"motion", "none", &SlideshowSettings::motion, MOTION_NONE},
        {"motion", "gentle", &SlideshowSettings::motion, MOTION_GENTLE},
    };
    for (const Case& c : cases) {
        // Start from the other end, so a word that changes nothing is seen.
        SlideshowSettings start;
        // randomOrder is set true when the word should give 0, and the field is set to 1 when 0 is
        // expected and to 0 otherwise, so an ignored word fails the check.
        start.randomOrder = c.value == 0;
        if (c.field != nullptr)
            start.*c.field = c.value == 0 ? 1 : 0;
        std::string text = WritePlaylist(start, {"A.PNG"}, {});
        // The line goes just before [pictures], so it lands in the [slideshow] section; the blanks
        // around = show that key and word are trimmed.
        text.insert(text.find("[pictures]"), std::string(c.key) + " = " + c.word + "\r\n");
        Playlist read = Parse(text);
        ASSERT_EQ(read.status, PLAYLIST_OK) << c.key << "=" << c.word << ": " << read.problem;
        // The order key sets the bool randomOrder rather than a byte field, so it is read apart.
        int got = c.field == nullptr ? read.settings.randomOrder : read.settings.*c.field;
        EXPECT_EQ(got, c.value) << c.key << "=" << c.word;
        // ChoiceWord turns the stored value back into the same word, so writing and reading agree.
        EXPECT_EQ(ChoiceWord(c.key, read.settings), c.word);
    }
    // ChoiceRule lists a key's words in order, joined by commas with "or" before the last.
    EXPECT_EQ(ChoiceRule("caption"), "none, date, name or both");
    EXPECT_EQ(ChoiceRule("portrait"), "fill or black");
    for (const char* line : {"portrait=wide", "screens=", "order=random", "caption=Date", "motion=fast"}) {
        Playlist read = Parse(std::string("[slideshow]\n") + line + "\n[pictures]\nA.PNG\n");
        EXPECT_EQ(read.status, PLAYLIST_DAMAGED) << line;
        EXPECT_EQ(read.line, 2u) << line;
    }
    Playlist said = Parse("[slideshow]\nportrait=wide\n");
    // The problem text names the file, the line and the rule for the key.
    EXPECT_EQ(PlaylistProblemText(said, "S.dat"), "Damaged data file: S.dat, line 2: portrait must be fill or black");
}

// The name a caption shows: the file's name without folder or extension,
// never longer than a caption holds, never with a control character.
TEST(Playlist, CaptionTitles)
{
    struct Case {
        std::string path, title;
    } cases[] = {
        {"roll/2019/Harbour at dawn.jpg", "Harbour at dawn"},
        {"C:\\Photos\\Caf\xE9.JPEG", "Caf\xE9"},
        {"no extension", "no extension"},
        {".hidden", ".hidden"},
        {"tab\there.png", "tab here"},
        {std::string(60, 'x') + ".png", std::string(45, 'x') + "..."},
        {"folder/.png", ".png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptionTitle(c.path), c.title) << c.path;
    // A title the reader refuses: too long, or a control character in it.
    for (std::string line : {"title.A.PNG=" + std::string(65, 't'), std::string("title.A.PNG=x\x01y"),
                             std::string("title.a/b=x")}) {
        // Refused are a title of 65 characters, a title with a control character, and a title
        // keyed by a name with a folder.
        Playlist read = Parse("[slideshow]\n" + line + "\n[pictures]\nA.PNG\n");
        EXPECT_EQ(read.status, PLAYLIST_DAMAGED) << line;
    }
}

TEST(Playlist, AcceptedForms)
{
    // Left-out keys give 5 seconds with fading on; blanks around lines are trimmed, lines starting
    // with ; and empty lines are skipped, 3600 is accepted, unknown keys are passed over, and
    // repeated sections add to their lists in file order.
    struct Case {
        const char* what;
        std::string text;
        uint32_t seconds;
        bool fade;
        std::vector<std::string> pictures, sounds;
    } cases[] = {
        {"defaults for left-out keys, LF ends", "[slideshow]\n[pictures]\nA.BMP\n", 5, true, {"A.BMP"}, {}},
        {"blanks, comments and blank lines", "[slideshow]\r\n; made by hand\r\n  seconds = 3600 \r\n\r\n"
                                             "[pictures]\r\n  FILE0001.GIF  \r\n;FILE0009.GIF\r\n", 3600, true,
         {"FILE0001.GIF"}, {}},
        {"unknown keys of later versions", "[slideshow]\nseconds=1\nzoom=slow\nfade=no\n[pictures]\nB.PNG", 1, false,
         {"B.PNG"}, {}},
        {"sections in any order, repeated", "[slideshow]\n[sounds]\nS1.WAV\n[pictures]\nP1.PNG\n[sounds]\nS2.MID\n"
                                            "[pictures]\nP2.PNG\n", 5, true, {"P1.PNG", "P2.PNG"},
         {"S1.WAV", "S2.MID"}},
        {"a name with inner blanks and dots", "[slideshow]\n[pictures]\nJUK_0001A B.X.PNG\n", 5, true,
         {"JUK_0001A B.X.PNG"}, {}},
        {"no final line end", "[slideshow]\n[pictures]\nLAST.PNG", 5, true, {"LAST.PNG"}, {}},
    };
    for (const Case& c : cases) {
        Playlist p = Parse(c.text);
        EXPECT_EQ(p.status, PLAYLIST_OK) << c.what << ": " << p.problem;
        EXPECT_EQ(p.settings.seconds, c.seconds) << c.what;
        EXPECT_EQ(p.settings.fade, c.fade) << c.what;
        EXPECT_EQ(p.pictures, c.pictures) << c.what;
        EXPECT_EQ(p.sounds, c.sounds) << c.what;
    }
}

TEST(Playlist, RefusedForms)
{
    // 256 characters are too many for any line, while 65 are too many for a name even though that
    // line is short enough.
    std::string longLine = "[slideshow]\n[pictures]\n" + std::string(256, 'A') + "\n";
    std::string longName = "[slideshow]\n[pictures]\n" + std::string(65, 'A') + "\n";
    // The header plus PLAYLIST_MAX_FILE_SIZE line ends passes the size limit, so the size alone
    // refuses it.
    std::string huge = "[slideshow]\n" + std::string(PLAYLIST_MAX_FILE_SIZE, '\n');
    struct Case {
        const char* what;
        std::string text;
        PlaylistStatus status;
        // line is 1 for a file that is not a slideshow, the offending line for damage, and 0 where
        // no single line is to blame: no pictures, a NUL byte or an oversized file.
        uint32_t line;
    } cases[] = {
        {"empty file", "", PLAYLIST_NOT_SLIDESHOW, 1},
        {"another format", "stars=120\nspeed=3\n", PLAYLIST_NOT_SLIDESHOW, 1},
        {"byte-order mark", "\xEF\xBB\xBF[slideshow]\n[pictures]\nA.PNG\n", PLAYLIST_NOT_SLIDESHOW, 1},
        {"no pictures at all", "[slideshow]\nseconds=5\n[sounds]\nS.WAV\n", PLAYLIST_NO_PICTURES, 0},
        {"an empty [pictures]", "[slideshow]\n[pictures]\n\n", PLAYLIST_NO_PICTURES, 0},
        {"seconds 0", "[slideshow]\nseconds=0\n[pictures]\nA.PNG\n", PLAYLIST_DAMAGED, 2},
        {"seconds 3601", "[slideshow]\nseconds=3601\n[pictures]\nA.PNG\n", PLAYLIST_DAMAGED, 2},
        {"seconds not a number", "[slideshow]\nseconds=5s\n", PLAYLIST_DAMAGED, 2},
        {"seconds negative", "[slideshow]\nseconds=-5\n", PLAYLIST_DAMAGED, 2},
        {"a flag not yes or no", "[slideshow]\n\nfade=maybe\n", PLAYLIST_DAMAGED, 3},
        {"a setting without =", "[slideshow]\nseconds\n", PLAYLIST_DAMAGED, 2},
        {"unknown section", "[slideshow]\n[videos]\nA.AVI\n", PLAYLIST_DAMAGED, 2},
        {"a name with a folder", "[slideshow]\n[pictures]\n..\\..\\boot.ini\n", PLAYLIST_DAMAGED, 3},
        {"a name with a drive", "[slideshow]\n[pictures]\nC:X.PNG\n", PLAYLIST_DAMAGED, 3},
        {"a name with a slash", "[slideshow]\n[sounds]\na/b.wav\n", PLAYLIST_DAMAGED, 3},
        {"the name ..", "[slideshow]\n[pictures]\n..\n", PLAYLIST_DAMAGED, 3},
        {"a name ending in a dot", "[slideshow]\n[pictures]\nA.\n", PLAYLIST_DAMAGED, 3},
        {"a control character", "[slideshow]\n[pictures]\nA\x01.PNG\n", PLAYLIST_DAMAGED, 3},
        {"a NUL byte", std::string("[slideshow]\n[pictures]\nA\0.PNG\n", 27), PLAYLIST_DAMAGED, 0},
        {"a line of 256 characters", longLine, PLAYLIST_DAMAGED, 3},
        {"a name of 65 characters", longName, PLAYLIST_DAMAGED, 3},
        {"larger than 1 MiB", huge, PLAYLIST_DAMAGED, 0},
    };
    for (const Case& c : cases) {
        Playlist p = Parse(c.text);
        EXPECT_EQ(p.status, c.status) << c.what << ": " << p.problem;
        EXPECT_EQ(p.line, c.line) << c.what;
        // Every refusal, of any status, comes with a message.
        EXPECT_FALSE(PlaylistProblemText(p, "Aurora.dat").empty()) << c.what;
        // A file without pictures is not checked for emptied lists; every other refusal keeps
        // neither pictures nor sounds.
        if (c.status != PLAYLIST_NO_PICTURES) {
            EXPECT_TRUE(p.pictures.empty() && p.sounds.empty()) << c.what << ": nothing of a damaged file is kept";
        }
    }
}

TEST(Playlist, ProblemLines)
{
    struct Case {
        std::string text;
        const char* said;
    } cases[] = {
        {"[slideshow]\n[pictures]\nA.PNG\n", ""},
        {"[slideshow]\n", "No pictures to show: the data file Aurora.dat lists none"},
        {"stars=1\n", "Not a slideshow data file: Aurora.dat (the first line is not [slideshow])"},
        {"[slideshow]\nseconds=0\n",
         "Damaged data file: Aurora.dat, line 2: seconds must be a whole number from 1 to 3600"},
    };
    // A file that reads well gives empty text; each other status has its own wording with the file
    // name in it.
    for (const Case& c : cases)
        EXPECT_EQ(PlaylistProblemText(Parse(c.text), "Aurora.dat"), c.said);
}

TEST(FitPicture, ScaledToFitCentredAspectKept)
{
    Box screen = {0, 0, 1024, 768};
    // The picture is scaled up or down by the smaller of its two ratios and centred: 400x200 on
    // 1024x768 scales by 2.56 to 1024x512, with (768 - 512) / 2 = 128 above; on the left monitor
    // 100x100 becomes 1024 square at -1280 + (1280 - 1024) / 2 = -1152. A 10000x1 line keeps a
    // height of 1 at top (768 - 1) / 2 = 383, rounded down, and an empty picture or area gives a
    // zero box at the centre or at the area's corner.
    struct Case {
        const char* what;
        int32_t width, height;
        Box area, expected;
    } cases[] = {
        {"wide picture: bands above and below", 400, 200, screen, {0, 128, 1024, 512}},
        {"tall picture: bands left and right", 200, 400, screen, {320, 0, 384, 768}},
        {"same shape as the screen", 4, 3, screen, {0, 0, 1024, 768}},
        {"large picture scaled down", 4000, 1000, screen, {0, 256, 1024, 256}},
        {"second monitor to the left", 100, 100, {-1280, 0, 1280, 1024}, {-1152, 0, 1024, 1024}},
        {"preview thumbnail", 400, 200, {0, 0, 152, 112}, {0, 18, 152, 76}},
        {"a line of one pixel", 10000, 1, screen, {0, 383, 1024, 1}},
        {"empty picture", 0, 10, screen, {512, 384, 0, 0}},
        {"empty area", 10, 10, {5, 5, 0, 0}, {5, 5, 0, 0}},
    };
    for (const Case& c : cases) {
        Box b = FitPicture(c.width, c.height, c.area);
        EXPECT_EQ(b.left, c.expected.left) << c.what;
        EXPECT_EQ(b.top, c.expected.top) << c.what;
        EXPECT_EQ(b.width, c.expected.width) << c.what;
        EXPECT_EQ(b.height, c.expected.height) << c.what;
    }
}

TEST(FitPicture, DecodedAtTheLargestSizeShown)
{
    // Two screens of different size, the second to the right of the first.
    Box two[2] = {{0, 0, 1024, 768}, {1024, 0, 1920, 1080}};
    // A picture is decoded at the largest size it is fitted to on any screen, never above its own:
    // 4000x3000 fits 1920x1080 as 1440x1080, larger than its 1024x768 on the first screen;
    // 16000x4000 fits as 1920x480; with no screen the full size is kept.
    struct Case {
        const char* what;
        int32_t width, height;
        size_t screens;
        int32_t decodedWidth, decodedHeight;
    } cases[] = {
        {"a phone photo on one screen", 4000, 3000, 1, 1024, 768},
        {"the larger of two screens decides", 4000, 3000, 2, 1440, 1080},
        {"a panorama", 16000, 4000, 2, 1920, 480},
        {"a small picture keeps its size", 400, 200, 2, 400, 200},
        {"exactly the screen's size", 1024, 768, 1, 1024, 768},
        {"no screen", 4000, 3000, 0, 4000, 3000},
    };
    for (const Case& c : cases) {
        Size size = DecodeSize(c.width, c.height, two, c.screens);
        EXPECT_EQ(size.width, c.decodedWidth) << c.what;
        EXPECT_EQ(size.height, c.decodedHeight) << c.what;
    }
}

// No bytes need not come with a buffer: read as an empty file, without
// handing NULL to the C library.
TEST(Playlist, NoBytesAndNoBufferReadAsAnEmptyFile)
{
    // A null buffer with length 0 is given the same status and line as an empty string.
    Playlist p = ParsePlaylist(nullptr, 0);
    EXPECT_EQ(p.status, PLAYLIST_NOT_SLIDESHOW);
    EXPECT_EQ(p.line, 1u);
}
