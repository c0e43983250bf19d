#include "build_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "open_file.h"
#include "package_limits.h"
#include "package_view.h"
#include "path_names.h"

namespace {

// The longest line an INI file may hold, line end not counted.
const size_t kMaxIniLine = 198;

const uint64_t kMaxIniFile = MAX_BUILD_FILE_SIZE;

bool ParseKind(const std::string& kind, uint8_t* marker)
{
    if (kind == "juk_")
        *marker = '_';
    else if (kind == "juke")
        *marker = 0;
    else if (kind == "file")
        *marker = ' ';
    else
        return false;
    return true;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One [media] section as it is read: its keys may come in any order.
struct MediaSection {
    int line = 0;     // the line of its header; 0 before the first one
    bool hasFile = false, hasSuffix = false, hasKind = false;
    MediaInput media;
};

struct Loading {
    std::string path;
    std::string folder;
    BuildOptions* options;
    int line = 0;          // the line being read, from 1
    std::string section;   // the section it is in ("" before the first)
    MediaSection media;
    std::string error;
    int errorLine = 0;
    std::map<std::string, int> seen;  // "[section] key" and "[section]" -> the line that gave it
};

bool Refuse(Loading* l, const std::string& message)
{
    l->error = message;
    l->errorLine = l->line;
    return false;
}

// Refuses a second [package] or [slideshow] section and a key given twice
// in one (licence and license are one key), naming both lines: a repeat
// would otherwise quietly replace what the first one said.
bool RefuseRepeat(Loading* l, const std::string& what, const std::string& where)
{
    auto first = l->seen.find(where);
    if (first == l->seen.end()) {
        l->seen[where] = l->line;
        return false;
    }
    Refuse(l, what + " is given twice (first at line " + std::to_string(first->second) + ")");
    return true;
}

std::string Resolve(const Loading& l, const std::string& value)
{
    if (IsAbsolutePath(value) || l.folder.empty())
        return value;
    return JoinPath(l.folder, value);
}

// Adds the [media] section read so far to the options.
bool FinishMedia(Loading* l)
{
    MediaSection& m = l->media;
    if (m.line == 0)
        return true;
    if (!m.hasFile) {
        l->error = "this [media] section has no \"file =\" line";
        l->errorLine = m.line;
        return false;
    }
    if (!m.hasSuffix)
        m.media.suffix = DefaultMediaSuffix(m.media.path);
    m.media.origin = l->path + ":" + std::to_string(m.line) + ": [media] " + m.media.path;
    l->options->media.push_back(m.media);
    m = MediaSection();
    return true;
}

bool OnMediaValue(Loading* l, const std::string& key, const std::string& value)
{
    MediaSection& m = l->media;
    bool* given = key == "file" ? &m.hasFile : key == "suffix" ? &m.hasSuffix : key == "kind" ? &m.hasKind : nullptr;
    if (given == nullptr)
        return Refuse(l, "unknown key \"" + key + "\" in [media] (file, suffix or kind)");
    if (*given)
        return Refuse(l, "\"" + key + "\" is given twice in one [media] section");
    *given = true;
    if (key == "file")
        m.media.path = Resolve(*l, value);
    else if (key == "suffix")
        m.media.suffix = value;
    else if (!ParseKind(value, &m.media.kindMarker))
        return Refuse(l, "kind must be juk_, juke or file, not \"" + value + "\"");
    return true;
}

bool OnSlideshowValue(Loading* l, const std::string& key, const std::string& value)
{
    BuildOptions& o = *l->options;
    bool* flag = key == "fade" ? &o.slideshow.fade : key == "sound" ? &o.slideshow.sound
               : key == "random" ? &o.slideshow.randomOrder : key == "skip_unusable" ? &o.skipUnusable : nullptr;
    bool repeatable = key == "pictures" || key == "sounds";
    if (!repeatable && RefuseRepeat(l, "\"" + key + "\" in [slideshow]", "[slideshow] " + key))
        return false;
    if (key == "pictures") {
        o.picturePaths.push_back(Resolve(*l, value));
    } else if (key == "sounds") {
        o.soundPaths.push_back(Resolve(*l, value));
    } else if (key == "seconds") {
        if (!ParseSeconds(value, &o.slideshow.seconds))
            return Refuse(l, "seconds must be " SECONDS_RULE ", not \"" + value + "\"");
    } else if (key == "fit") {
        if (!ParseFitBox(value, &o.fit))
            return Refuse(l, "fit must be WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160), not \"" + value + "\"");
    } else if (flag != nullptr) {
        if (!ParseBoolean(value, flag))
            return Refuse(l, key + " must be true/false, yes/no, on/off or 1/0, not \"" + value + "\"");
    } else if (!ChoiceRule(key).empty()) {
        if (!ParseChoice(key, value, &o.slideshow))
            return Refuse(l, key + " must be " + ChoiceRule(key) + ", not \"" + value + "\"");
    } else {
        return Refuse(l, "unknown key \"" + key +
                              "\" in [slideshow] (pictures, sounds, seconds, fade, sound, order, random, portrait, "
                              "screens, caption, motion, skip_unusable, fit)");
    }
    return true;
}

bool OnValue(Loading* l, const std::string& n, const std::string& value)
{
    BuildOptions& o = *l->options;
    if (l->section == "media")
        return OnMediaValue(l, n, value);
    if (l->section == "slideshow")
        return OnSlideshowValue(l, n, value);
    if (l->section != "package")
        return Refuse(l, l->section.empty()
                             ? "\"" + n + "\" comes before the first section ([package], [media] or [slideshow])"
                             : "unknown section [" + l->section + "] (package, media or slideshow)");
    if (RefuseRepeat(l, "\"" + n + "\" in [package]", "[package] " + (n == "license" ? "licence" : n)))
        return false;
    if (n == "stub") o.stubPath = Resolve(*l, value);
    else if (n == "output") o.outputPath = Resolve(*l, value);
    else if (n == "name") {
        o.name = value;
        o.nameOrigin = l->path + ":" + std::to_string(l->line) + ": name";
    }
    else if (n == "licence" || n == "license") o.licencePath = Resolve(*l, value);
    else if (n == "saver") o.screenSaverPath = Resolve(*l, value);
    else if (n == "data") o.dataPath = Resolve(*l, value);
    else if (n == "uninstaller") o.uninstallerPath = Resolve(*l, value);
    else if (n == "media_base") {
        char* end = nullptr;
        errno = 0;
        long base = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || errno != 0 || base < 0 || base > 65535)
            return Refuse(l, "media_base must be a number from 0 to 65535, not \"" + value + "\"");
        o.mediaNumberBase = static_cast<uint16_t>(base);
    } else if (n == "level") {
        if (!ParseLevel(value, &o.level))
            return Refuse(l, "level must be fast, normal or best, not \"" + value + "\"");
    } else if (n == "encoding") {
        if (!ParseTextEncoding(value, &o.encoding))
            return Refuse(l, "encoding must be utf-8 or windows-1252, not \"" + value + "\"");
    } else if (n == "sign_command") {
        o.signCommand = value;
    } else if (n == "sign_timeout") {
        if (!ParseSignTimeout(value, &o.signTimeout))
            return Refuse(l, "sign_timeout must be a number of seconds from 1 to 86400, not \"" + value + "\"");
    } else if (n == "store") {
        if (!ParseBoolean(value, &o.storeRaw))
            return Refuse(l, "store must be true/false, yes/no, on/off or 1/0, not \"" + value + "\"");
    } else {
        return Refuse(l, "unknown key \"" + n + "\" in [package]");
    }
    return true;
}

// CLI11's own configuration reader, told to take every value whole: no
// arrays (a path may hold commas and blanks) and ";" starting a comment.
class IniReader : public CLI::ConfigBase {
  public:
    IniReader()
    {
        commentChar = ';';
        arrayStart = arrayEnd = arraySeparator = '\x1F';
    }
};

std::string Joined(const std::vector<std::string>& parts, const std::string& last)
{
    std::string text;
    for (const std::string& p : parts)
        text += p + ".";
    return text + last;
}

// One line, read by CLI11 on its own so that every error names its line:
// a section header comes back as its opening and end markers ("++", "--"),
// a key as one item whose parents are the dotted parts of its name.
bool ReadIniLine(const IniReader& reader, const std::string& text, Loading* l)
{
    std::istringstream stream(text);
    std::vector<CLI::ConfigItem> items = reader.from_config(stream);
    if (items.empty())
        return true;  // blank or a comment
    const CLI::ConfigItem& item = items.back();
    if (item.name == "--") {
        // The first end marker closes the section at its full depth.
        const CLI::ConfigItem& end = *std::find_if(items.begin(), items.end(),
                                                   [](const CLI::ConfigItem& i) { return i.name == "--"; });
        if (!FinishMedia(l))
            return false;
        l->section = Joined(std::vector<std::string>(end.parents.begin(), end.parents.end() - 1),
                            end.parents.back());
        if (l->section == "media") {
            l->media.line = l->line;
            l->media.media.kindMarker = '_';
        } else if ((l->section == "package" || l->section == "slideshow") &&
                   RefuseRepeat(l, "the section [" + l->section + "]", "[" + l->section + "]")) {
            return false;
        }
        return true;
    }
    if (text.find('=') == std::string::npos)
        return Refuse(l, "not a valid INI line (expected [section], key = value or a comment)");
    std::string value = item.inputs.empty() ? std::string() : item.inputs.front();
    return OnValue(l, Joined(item.parents, item.name), value);
}

}  // namespace

bool ParseMediaSpec(const std::string& spec, MediaInput* media, Failure* failure)
{
    media->origin = "--media \"" + spec + "\"";
    size_t first = spec.find(',');
    media->path = spec.substr(0, first);
    media->suffix = DefaultMediaSuffix(media->path);
    media->kindMarker = '_';
    if (first == std::string::npos)
        return true;
    size_t second = spec.find(',', first + 1);
    media->suffix = spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos)
        return true;
    std::string kind = spec.substr(second + 1);
    if (!ParseKind(kind, &media->kindMarker))
        return Fail(failure, FAULT_REQUEST,
                    media->origin + ": the media kind \"" + kind + "\" is not one of juk_, juke, file");
    return true;
}

bool ParseLevel(const std::string& text, EncodeLevel* level)
{
    if (text == "fast")
        *level = ENCODE_FAST;
    else if (text == "normal")
        *level = ENCODE_NORMAL;
    else if (text == "best")
        *level = ENCODE_BEST;
    else
        return false;
    return true;
}

bool ParseSignTimeout(const std::string& text, unsigned* seconds)
{
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < 1 || n > 86400)
        return false;
    *seconds = static_cast<unsigned>(n);
    return true;
}

bool ParseBoolean(const std::string& text, bool* value)
{
    std::string word = Lower(text);
    for (const char* yes : {"true", "yes", "on", "1"}) {
        if (word == yes) {
            *value = true;
            return true;
        }
    }
    for (const char* no : {"false", "no", "off", "0"}) {
        if (word == no) {
            *value = false;
            return true;
        }
    }
    return false;
}

bool LoadBuildManifest(const std::string& path, BuildOptions* options, Failure* failure)
{
    Loading l;
    l.path = path;
    l.folder = FolderOfPath(path);
    l.options = options;
    options->iniPath = path;
    options->media.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    uint64_t size = 0;
    if (!ReadWholeFile(path, &bytes, &error, kMaxIniFile, &size))
        return Fail(failure, size > kMaxIniFile ? FAULT_REQUEST : FAULT_FILE, error);
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    IniReader reader;
    size_t start = 0;
    while (start < text.size() && l.errorLine == 0) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++l.line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > kMaxIniLine)
            return Fail(failure, FAULT_REQUEST,
                        path + ":" + std::to_string(l.line) + ": the line is longer than " +
                            std::to_string(kMaxIniLine) + " characters, the most an INI line may hold; " +
                            "give this value as a flag");
        ReadIniLine(reader, line, &l);
    }
    if (l.errorLine == 0)
        FinishMedia(&l);
    if (l.errorLine != 0)
        return Fail(failure, FAULT_REQUEST, path + ":" + std::to_string(l.errorLine) + ": " + l.error);
    return true;
}
