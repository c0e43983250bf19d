// The slideshow saver's data file: its default settings, the pictures to
// show and the sounds to play, by their installed file names. Written by
// vmpack, read by the saver; plain text, one item a line, CR LF or LF:
//
//   [slideshow]
//   seconds=5          each picture stays this long (1 to 3600)
//   fade=yes           yes: a short fade between pictures; no: a cut
//   sound=yes          play the sounds
//   random=no          yes: deal the pictures in random order (shuffle)
//   portrait=fill      fill: a blurred copy behind a picture whose shape is
//                      not the screen's; black: black bands
//   screens=each       each: every monitor its own picture; same: one for all
//   caption=none       none, date (taken, from Exif), name, or both
//   motion=none        none, or gentle: a slow zoom and pan
//   title.FILE0001.PNG=Harbour at dawn   the name a caption shows
//   [pictures]
//   FILE0001.PNG       one installed file name a line, in showing order
//   [sounds]
//   JUK_0003.WAV       one installed file name a line, in playing order
//
// The first line is "[slideshow]". Blank lines and lines that start with
// ";" are skipped anywhere. A key of [slideshow] that is left out keeps its
// default (5, yes, yes, no, fill, each, none, none); an unknown key is
// skipped, so later versions may add keys: a saver from before portrait,
// screens, caption, motion and title shows such a file as it always did,
// and this one reads an older file with those defaults. Anything else (another section, a bad value, a name with a
// folder in it, a NUL byte, a line longer than 255 characters, a file
// larger than 1 MiB) makes the file damaged.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    PLAYLIST_MIN_SECONDS = 1,
    PLAYLIST_MAX_SECONDS = 3600,
    PLAYLIST_MAX_LINE = 255,             // characters, without the line end
    PLAYLIST_MAX_NAME = 64,              // characters of one file name
    PLAYLIST_MAX_FILE_SIZE = 1024 * 1024,
    PLAYLIST_MAX_TITLE = 48,             // characters of a picture's caption name
};

#define PLAYLIST_FIRST_LINE "[slideshow]"

enum PortraitMode : uint8_t { PORTRAIT_FILL, PORTRAIT_BLACK };
enum ScreensMode : uint8_t { SCREENS_EACH, SCREENS_SAME };
enum CaptionMode : uint8_t { CAPTION_NONE, CAPTION_DATE, CAPTION_NAME, CAPTION_BOTH };
enum MotionMode : uint8_t { MOTION_NONE, MOTION_GENTLE };

struct SlideshowSettings {
    uint32_t seconds = 5;
    bool fade = true;
    bool sound = true;
    bool randomOrder = false;  // shuffle: every picture once a deal
    uint8_t portrait = PORTRAIT_FILL;
    uint8_t screens = SCREENS_EACH;
    uint8_t caption = CAPTION_NONE;
    uint8_t motion = MOTION_NONE;
};

// The settings chosen among words, as the data file, the build options
// (--portrait, --screens, --order, --caption, --motion), INI files and the
// studio name them: "portrait" fill|black, "screens" each|same, "order"
// sequence|shuffle, "caption" none|date|name|both, "motion" none|gentle.
// False for another key or word.
bool ParseChoice(const std::string& key, const std::string& word, SlideshowSettings* settings);
// The word for the setting key, and the words it takes ("fill or black");
// empty for another key.
std::string ChoiceWord(const std::string& key, const SlideshowSettings& settings);
std::string ChoiceRule(const std::string& key);
extern const char* const SLIDESHOW_CHOICE_KEYS[5];

enum PlaylistStatus {
    PLAYLIST_OK = 0,
    PLAYLIST_NO_PICTURES,    // sound, but lists no picture
    PLAYLIST_NOT_SLIDESHOW,  // the first line is not "[slideshow]"
    PLAYLIST_DAMAGED,        // a line breaks the format (see line, problem)
};

struct Playlist {
    PlaylistStatus status = PLAYLIST_OK;
    uint32_t line = 0;       // the line at fault, counted from 1
    std::string problem;     // what is wrong with it
    SlideshowSettings settings;
    std::vector<std::string> pictures;
    std::vector<std::string> sounds;
    std::vector<std::string> titles;  // beside pictures: each one's caption name, or empty
};

// Reads the data file's bytes. The status says whether it can be shown;
// a damaged file keeps nothing of what was read before the fault.
Playlist ParsePlaylist(const char* text, size_t size);

// The data file for these settings and names (which must be valid names,
// as IsPlaylistName says), with CR LF line ends. titles, when given, runs
// beside pictures: the name a caption shows for each (as CaptionTitle
// makes it; an empty one is not written).
std::string WritePlaylist(const SlideshowSettings& settings, const std::vector<std::string>& pictures,
                          const std::vector<std::string>& sounds,
                          const std::vector<std::string>& titles = std::vector<std::string>());

// The name a caption shows for a picture given as path (Windows-1252
// bytes): its file name without folder or extension, control characters
// made blanks, cut to PLAYLIST_MAX_TITLE characters (ending in "...").
std::string CaptionTitle(const std::string& path);

// A picture's time as the data file, the command line and INI files give
// it: a whole number of seconds from 1 to 3600, digits only.
bool ParseSeconds(const std::string& value, uint32_t* out);
#define SECONDS_RULE "a whole number of seconds from 1 to 3600"

// A file name the saver may open in its data folder: 1 to 64 characters,
// printable, no folder or drive part, not "." or "..", and no blank or dot
// at either end.
bool IsPlaylistName(const std::string& name);

// One line that says why the file cannot be shown, naming it as fileName
// ("Aurora.dat"); empty for PLAYLIST_OK.
std::string PlaylistProblemText(const Playlist& playlist, const char* fileName);
