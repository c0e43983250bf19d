/*
 * Turns a data file into the lines that list a slideshow. A file that does not begin with the
 * playlist's first line gives no lines. A parse failure, except for one with no pictures, gives a
 * single line naming the problem. Otherwise the output is a settings summary, then one line for
 * each picture and each sound, marked when no packaged name matches it regardless of case.
 */
#include "slideshow/playlist_listing.h"

#include <unordered_set>

#include "format/playlist.h"
#include "text/text_1252.h"

std::vector<std::string> PlaylistListing(const std::string& data, const std::string& dataFileName,
                                         const std::vector<std::string>& packagedNames)
{
    // The sizeof minus 1 leaves out the terminating NUL, and data shorter than that line just
    // compares unequal.
    if (data.compare(0, sizeof PLAYLIST_FIRST_LINE - 1, PLAYLIST_FIRST_LINE) != 0)
        return {};
    Playlist playlist = ParsePlaylist(data.data(), data.size());
    std::vector<std::string> lines;
    // A playlist with no pictures still lists its settings and sounds, then ends with a note.
    if (playlist.status != PLAYLIST_OK && playlist.status != PLAYLIST_NO_PICTURES) {
        lines.push_back("playlist:       " + Windows1252ToUtf8(PlaylistProblemText(playlist, dataFileName.c_str())));
        return lines;
    }
    const SlideshowSettings& s = playlist.settings;
    std::string choices;
    for (const char* key : SLIDESHOW_CHOICE_KEYS)
        choices += std::string(", ") + key + " " + ChoiceWord(key, s);
    lines.push_back("playlist:       " + std::to_string(playlist.pictures.size()) + " pictures, " +
                    std::to_string(playlist.sounds.size()) + " sounds; " + std::to_string(s.seconds) +
                    " seconds a picture, fade " + (s.fade ? "yes" : "no") + ", sound " + (s.sound ? "yes" : "no") +
                    choices);
    // A set, so that a long playlist against many records stays linear.
    std::unordered_set<std::string> packaged;
    for (const std::string& p : packagedNames)
        packaged.insert(UpperWindows1252(p));
    // The kind labels are padded to the same width so the names line up.
    auto add = [&](const char* kind, const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            std::string shown = Windows1252ToUtf8(name);
            // Both sides are upper-cased with UpperWindows1252 so the match ignores case, and each
            // playlist name is matched in the UTF-8 form it is shown in.
            bool isPackaged = packaged.count(UpperWindows1252(shown)) != 0;
            lines.push_back(std::string("  ") + kind + shown + (isPackaged ? "" : "  (not in the package)"));
        }
    };
    add("picture  ", playlist.pictures);
    add("sound    ", playlist.sounds);
    if (playlist.status == PLAYLIST_NO_PICTURES)
        lines.push_back("  (no pictures: the saver shows a black screen that says so)");
    return lines;
}
