// The slideshow saver's data file: its default settings, the pictures to
// show and the sounds to play, by their installed file names. Written by
// vmpack, read by the saver; plain text, one item a line, CR LF or LF:
//
//   [slideshow]
//   seconds=5          each picture stays this long (1 to 3600)
//   fade=yes           yes: a short fade between pictures; no: a cut
//   sound=yes          play the sounds
//   random=no          yes: show the pictures in random order
//   [pictures]
//   FILE0001.PNG       one installed file name a line, in showing order
//   [sounds]
//   JUK_0003.WAV       one installed file name a line, in playing order
//
// The first line is "[slideshow]". Blank lines and lines that start with
// ";" are skipped anywhere. A key of [slideshow] that is left out keeps its
// default (5, yes, yes, no); an unknown key is skipped, so later versions
// may add keys. Anything else (another section, a bad value, a name with a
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
};

#define PLAYLIST_FIRST_LINE "[slideshow]"

struct SlideshowSettings {
    uint32_t seconds = 5;
    bool fade = true;
    bool sound = true;
    bool randomOrder = false;
};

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
};

// Reads the data file's bytes. The status says whether it can be shown;
// a damaged file keeps nothing of what was read before the fault.
Playlist ParsePlaylist(const char* text, size_t size);

// The data file for these settings and names (which must be valid names,
// as IsPlaylistName says), with CR LF line ends.
std::string WritePlaylist(const SlideshowSettings& settings, const std::vector<std::string>& pictures,
                          const std::vector<std::string>& sounds);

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
