/*
 * Reads and writes the slideshow data file: a fixed first line, then key=value settings, then
 * [pictures] and [sounds] sections listing file names of the data folder, one per line.
 * ParsePlaylist splits the text into lines and routes each to ReadSetting or to a name list by the
 * current section. The CHOICES table drives the word-valued settings for parsing (ParseChoice),
 * writing (ChoiceWord) and error text (ChoiceRule). WritePlaylist emits the same layout, and
 * PlaylistProblemText turns a failed parse into a message.
 */
#include "format/playlist.h"

#include <cstring>
#include <map>

namespace {

enum Section { SECTION_SETTINGS, SECTION_PICTURES, SECTION_SOUNDS };

// Only spaces and tabs are trimmed. A line of blanks alone becomes empty.
std::string Trim(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// Only lower-case "yes" and "no" are accepted, and out is untouched on failure.
bool ParseYesNo(const std::string& value, bool* out)
{
    if (value == "yes") {
        *out = true;
        return true;
    }
    if (value == "no") {
        *out = false;
        return true;
    }
    return false;
}


// Only the status, line and problem are set; the lists and settings stay at their defaults.
Playlist Damaged(PlaylistStatus status, uint32_t line, const std::string& problem)
{
    Playlist damaged;
    damaged.status = status;
    damaged.line = line;
    damaged.problem = problem;
    return damaged;
}

// field points into SlideshowSettings. Null marks the order setting, which is kept in the
// randomOrder flag instead of a byte of its own. Unused word slots are null, and a word's index is
// the value stored.
struct Choice {
    const char* key;
    const char* words[4];
    uint8_t SlideshowSettings::*field;
};

// Each setting's words, in the order of its values (0, 1, ...).
const Choice CHOICES[] = {
    {"portrait", {"fill", "black"}, &SlideshowSettings::portrait},
    {"screens", {"each", "same"}, &SlideshowSettings::screens},
    {"order", {"sequence", "shuffle"}, nullptr},
    {"caption", {"none", "date", "name", "both"}, &SlideshowSettings::caption},
    {"motion", {"none", "gentle"}, &SlideshowSettings::motion},
};

const Choice* FindChoice(const std::string& key)
{
    for (const Choice& c : CHOICES)
        if (key == c.key)
            return &c;
    return nullptr;
}

// A title is 1 to PLAYLIST_MAX_NAME bytes with no control character or DEL. Bytes above 0x7F are
// allowed.
bool IsTitle(const std::string& title)
{
    if (title.empty() || title.size() > PLAYLIST_MAX_NAME)
        return false;
    for (unsigned char c : title)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

const char TITLE_PREFIX[] = "title.";

// One "key=value" line of [slideshow]; an empty problem means it is fine.
std::string ReadSetting(const std::string& text, SlideshowSettings* settings,
                        std::map<std::string, std::string>* titles)
{
    // Splits at the first '=' only, so a value may itself hold '='.
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return "expected key=value";
    std::string key = Trim(text.substr(0, equals));
    std::string value = Trim(text.substr(equals + 1));
    // A later title line for the same picture overwrites an earlier one in the map.
    if (key.compare(0, sizeof TITLE_PREFIX - 1, TITLE_PREFIX) == 0) {
        std::string name = key.substr(sizeof TITLE_PREFIX - 1);
        if (!IsPlaylistName(name) || !IsTitle(value))
            return "a title is title.<file name>=<1 to 64 printable characters>";
        (*titles)[name] = value;
        return "";
    }
    // "order" is handled here and "random" below, and both set randomOrder, so whichever line
    // comes later wins.
    if (FindChoice(key) != nullptr)
        return ParseChoice(key, value, settings) ? "" : key + " must be " + ChoiceRule(key);
    if (key == "seconds")
        return ParseSeconds(value, &settings->seconds) ? "" : "seconds must be a whole number from 1 to 3600";
    bool* flag = key == "fade" ? &settings->fade : key == "sound" ? &settings->sound
               : key == "random" ? &settings->randomOrder : nullptr;
    if (flag == nullptr)
        return "";  // a key of a later version
    return ParseYesNo(value, flag) ? "" : key + " must be yes or no";
}

}  // namespace

const char* const SLIDESHOW_CHOICE_KEYS[5] = {"portrait", "screens", "order", "caption", "motion"};

// A word's position in the table becomes the stored value: caption=name stores 2. An unknown word
// leaves the settings unchanged and returns false.
bool ParseChoice(const std::string& key, const std::string& word, SlideshowSettings* settings)
{
    const Choice* choice = FindChoice(key);
    if (choice == nullptr)
        return false;
    for (uint8_t i = 0; i < 4 && choice->words[i] != nullptr; ++i) {
        if (word != choice->words[i])
            continue;
        if (choice->field == nullptr)
            settings->randomOrder = i == 1;
        else
            settings->*choice->field = i;
        return true;
    }
    return false;
}

std::string ChoiceWord(const std::string& key, const SlideshowSettings& settings)
{
    const Choice* choice = FindChoice(key);
    if (choice == nullptr)
        return std::string();
    // The order choice reads randomOrder as 0 or 1. A stored value with no word, such as caption
    // 7, gives an empty string.
    unsigned value = choice->field == nullptr ? (settings.randomOrder ? 1 : 0) : settings.*choice->field;
    return value < 4 && choice->words[value] != nullptr ? choice->words[value] : std::string();
}

// Joins the words as English: caption gives "none, date, name or both", and portrait gives "fill
// or black".
std::string ChoiceRule(const std::string& key)
{
    const Choice* choice = FindChoice(key);
    if (choice == nullptr)
        return std::string();
    std::string rule;
    for (int i = 0; i < 4 && choice->words[i] != nullptr; ++i) {
        if (i > 0)
            rule += i + 1 < 4 && choice->words[i + 1] != nullptr ? ", " : " or ";
        rule += choice->words[i];
    }
    return rule;
}

// For example, "C:\pics\Beach day.jpg" gives "Beach day". A dot at position 0 is kept, so ".jpg"
// stays whole, and control characters become blanks before trimming.
std::string CaptionTitle(const std::string& path)
{
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    name = Trim(name);
    if (name.size() > PLAYLIST_MAX_TITLE)
        name = Trim(name.substr(0, PLAYLIST_MAX_TITLE - 3)) + "...";
    return name;
}

// At most four digits, so n cannot overflow. Leading zeros are accepted; e.g. "0030" gives 30.
bool ParseSeconds(const std::string& value, uint32_t* out)
{
    if (value.empty() || value.size() > 4)
        return false;
    uint32_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    if (n < PLAYLIST_MIN_SECONDS || n > PLAYLIST_MAX_SECONDS)
        return false;
    *out = n;
    return true;
}

// Also rejects "." and "..", a leading blank, and a trailing blank or dot.
bool IsPlaylistName(const std::string& name)
{
    if (name.empty() || name.size() > PLAYLIST_MAX_NAME || name == "." || name == "..")
        return false;
    if (name.front() == ' ' || name.back() == ' ' || name.back() == '.')
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || std::strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    return true;
}

// Line numbers count from 1, and 0 marks a problem with the whole file. Only PLAYLIST_OK and
// PLAYLIST_NO_PICTURES return the parsed settings and lists.
Playlist ParsePlaylist(const char* text, size_t size)
{
    if (size > PLAYLIST_MAX_FILE_SIZE)
        return Damaged(PLAYLIST_DAMAGED, 0, "the file is larger than 1 MiB");
    // No bytes need not come with a buffer, and memchr must not see NULL.
    if (text == nullptr || size == 0)
        return Damaged(PLAYLIST_NOT_SLIDESHOW, 1, "the file is empty");
    if (std::memchr(text, '\0', size) != nullptr)
        return Damaged(PLAYLIST_DAMAGED, 0, "the file holds a NUL byte");
    Playlist playlist;
    std::map<std::string, std::string> titles;
    Section section = SECTION_SETTINGS;
    bool first = true;
    uint32_t number = 0;
    size_t at = 0;
    while (at < size) {
        // The last line may lack a newline and then runs to size. A final newline adds no empty
        // line, because at then equals size.
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        size_t length = end != nullptr ? static_cast<size_t>(end - (text + at)) : size - at;
        std::string line(text + at, length);
        // On a last line without a newline, at passes size by one, which ends the loop.
        at += length + 1;
        ++number;
        // CRLF and LF endings are both accepted; the length limit applies after the CR is removed.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > PLAYLIST_MAX_LINE)
            return Damaged(PLAYLIST_DAMAGED, number, "the line is longer than 255 characters");
        // The first line must match exactly, untrimmed. No comment or blank line may come before
        // it.
        if (first) {
            if (line != PLAYLIST_FIRST_LINE)
                return Damaged(PLAYLIST_NOT_SLIDESHOW, number, "the first line is not " PLAYLIST_FIRST_LINE);
            first = false;
            continue;
        }
        std::string item = Trim(line);
        if (item.empty() || item[0] == ';')
            continue;
        // Headers only switch between the two lists. Once a section has started there is no way
        // back to settings, and the [slideshow] text is not a section header.
        if (item[0] == '[') {
            if (item == "[pictures]")
                section = SECTION_PICTURES;
            else if (item == "[sounds]")
                section = SECTION_SOUNDS;
            else
                return Damaged(PLAYLIST_DAMAGED, number, "unknown section " + item);
            continue;
        }
        if (section == SECTION_SETTINGS) {
            std::string problem = ReadSetting(item, &playlist.settings, &titles);
            if (!problem.empty())
                return Damaged(PLAYLIST_DAMAGED, number, problem);
            continue;
        }
        // Duplicate names are kept as listed.
        if (!IsPlaylistName(item))
            return Damaged(PLAYLIST_DAMAGED, number, "not a file name of the data folder");
        (section == SECTION_PICTURES ? playlist.pictures : playlist.sounds).push_back(item);
    }
    if (first)
        return Damaged(PLAYLIST_NOT_SLIDESHOW, 1, "the file is empty");
    // titles is kept parallel to pictures, with an empty string for an untitled picture. Titles
    // for names that are not listed are dropped.
    playlist.titles.resize(playlist.pictures.size());
    if (!titles.empty())
        for (size_t i = 0; i < playlist.pictures.size(); ++i) {
            auto found = titles.find(playlist.pictures[i]);
            if (found != titles.end())
                playlist.titles[i] = found->second;
        }
    // A file with no picture still returns its settings and sounds, but with status
    // PLAYLIST_NO_PICTURES.
    if (playlist.pictures.empty()) {
        playlist.status = PLAYLIST_NO_PICTURES;
        playlist.problem = "it lists no picture";
    }
    return playlist;
}

std::string WritePlaylist(const SlideshowSettings& settings, const std::vector<std::string>& pictures,
                          const std::vector<std::string>& sounds, const std::vector<std::string>& titles)
{
    // Every line ends in CRLF. Both section headers are written even when a list is empty.
    std::string text = PLAYLIST_FIRST_LINE "\r\n";
    text += "seconds=" + std::to_string(settings.seconds) + "\r\n";
    text += std::string("fade=") + (settings.fade ? "yes" : "no") + "\r\n";
    text += std::string("sound=") + (settings.sound ? "yes" : "no") + "\r\n";
    // The order stays under its first key, which savers of every version read.
    text += std::string("random=") + (settings.randomOrder ? "yes" : "no") + "\r\n";
    for (const char* key : {"portrait", "screens", "caption", "motion"})
        text += std::string(key) + "=" + ChoiceWord(key, settings) + "\r\n";
    // A name with "=" in it cannot be a key (vmpack's names never have one).
    for (size_t i = 0; i < titles.size() && i < pictures.size(); ++i)
        if (!titles[i].empty() && pictures[i].find('=') == std::string::npos)
            text += TITLE_PREFIX + pictures[i] + "=" + titles[i] + "\r\n";
    text += "[pictures]\r\n";
    for (const std::string& name : pictures)
        text += name + "\r\n";
    text += "[sounds]\r\n";
    for (const std::string& name : sounds)
        text += name + "\r\n";
    return text;
}

std::string PlaylistProblemText(const Playlist& playlist, const char* fileName)
{
    switch (playlist.status) {
    case PLAYLIST_OK:
        return std::string();
    case PLAYLIST_NO_PICTURES:
        return std::string("No pictures to show: the data file ") + fileName + " lists none";
    case PLAYLIST_NOT_SLIDESHOW:
        return std::string("Not a slideshow data file: ") + fileName + " (" + playlist.problem + ")";
    case PLAYLIST_DAMAGED:
        break;
    }
    std::string where = playlist.line > 0 ? ", line " + std::to_string(playlist.line) : std::string();
    return std::string("Damaged data file: ") + fileName + where + ": " + playlist.problem;
}
