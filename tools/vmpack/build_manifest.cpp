/*
 * Reads a build manifest in INI form into BuildOptions through the ini library's stream interface.
 * LoadBuildManifest hands one Loading record to ini_parse_stream both as the stream for ReadLine
 * and as the user data for OnValue. ReadLine counts lines and section headers, which the handlers
 * use to tell one [media] section from the next and to name the line of an error. [package] and
 * [slideshow] values go straight into the options, while each [media] section collects in
 * Loading::media until FinishMedia adds it, either when a value of a later [media] section arrives
 * or when the file ends.
 */
#include "build_manifest.h"

#include <ini.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The comparison is exact and case-sensitive; on an unknown word the marker is left as it was.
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
    // Each byte goes through unsigned char so that bytes above 127 never reach tolower as negative
    // values.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One [media] section as it is read: its keys may come in any order.
struct MediaSection {
    // -1 means no section is being collected, which FinishMedia treats as nothing to add.
    int number = -1;  // which section of the file, counted from 1
    int line = 0;     // the line of its header
    // These record which keys were seen, so that a repeated key is refused and a missing suffix
    // gets the default one.
    bool hasFile = false, hasSuffix = false, hasKind = false;
    MediaInput media;
};

struct Loading {
    std::string path;
    // Everything before the last '/', or empty when the path has none; backslashes do not split
    // it.
    std::string folder;
    BuildOptions* options;
    FILE* file;
    int line = 0;          // lines read so far
    int sections = 0;      // section headers read so far
    int sectionLine = 0;   // the line of the last one
    // This is size - 2, the characters a buffer of size bytes holds besides the newline and the
    // terminator.
    int longestLine = 0;   // set when a line did not fit the parser's buffer
    MediaSection media;
    std::string error;
    // 0 means no error yet; every counted line is 1 or more.
    int errorLine = 0;
};

// Feeds the parser one line at a time, counting lines and section headers,
// and stops at a line too long for its buffer instead of letting it be cut.
char* ReadLine(char* buffer, int size, void* stream)
{
    Loading* l = static_cast<Loading*>(stream);
    if (std::fgets(buffer, size, l->file) == nullptr)
        return nullptr;
    ++l->line;
    size_t length = std::strlen(buffer);
    // A full buffer that does not end in a newline means the line went on, unless the file ends
    // exactly there, which the next fgetc tells.
    if (length + 1 == static_cast<size_t>(size) && buffer[length - 1] != '\n') {
        int next = std::fgetc(l->file);
        if (next != EOF) {
            l->longestLine = size - 2;
            // Returning nullptr makes the parser take this as the end of input, so the cut line is
            // never parsed.
            return nullptr;
        }
    }
    const char* p = buffer;
    while (*p == ' ' || *p == '\t')
        ++p;
    // Headers are counted as the line is fed, before the parser reports any value, so when OnValue
    // runs, sections and sectionLine already describe the section that value belongs to.
    if (*p == '[') {
        ++l->sections;
        l->sectionLine = l->line;
    }
    return buffer;
}

int Refuse(Loading* l, const std::string& message)
{
    // Only the first refusal is kept. Returning 0 makes the ini parser count this line as an error
    // line.
    if (l->errorLine == 0) {
        l->error = message;
        l->errorLine = l->line;
    }
    return 0;
}

std::string Resolve(const Loading& l, const char* value)
{
    // With the manifest at "pkg/build.ini", "chime.wav" becomes "pkg/chime.wav"; "/abs/x.wav"
    // stays as it is.
    if (value[0] == '/' || l.folder.empty())
        return value;
    return l.folder + "/" + value;
}

// Adds the [media] section read so far to the options.
bool FinishMedia(Loading* l)
{
    MediaSection& m = l->media;
    if (m.number < 0)
        return true;
    // The error names the section's header line, not the current line, since this check runs at
    // the next [media] section or at the end of the file.
    if (!m.hasFile) {
        l->error = "this [media] section has no \"file =\" line";
        l->errorLine = m.line;
        return false;
    }
    if (!m.hasSuffix)
        m.media.suffix = DefaultMediaSuffix(m.media.path);
    // For example "build.ini:12: [media] pkg/chime.wav".
    m.media.origin = l->path + ":" + std::to_string(m.line) + ": [media] " + m.media.path;
    l->options->media.push_back(m.media);
    // The reset puts number back to -1, so the call at the end of loading does not add the section
    // a second time.
    m = MediaSection();
    return true;
}

int OnMediaValue(Loading* l, const std::string& key, const char* value)
{
    MediaSection& m = l->media;
    // The first value after a new header closes the previous [media] section and opens this one. A
    // [media] section with no values never gets here and adds nothing.
    if (m.number != l->sections) {
        if (!FinishMedia(l))
            return 0;
        m.number = l->sections;
        m.line = l->sectionLine;
        m.media.kindMarker = '_';
    }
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
        return Refuse(l, "kind must be juk_, juke or file, not \"" + std::string(value) + "\"");
    return 1;
}

int OnSlideshowValue(Loading* l, const std::string& key, const char* value)
{
    BuildOptions& o = *l->options;
    bool* flag = key == "fade" ? &o.slideshow.fade : key == "sound" ? &o.slideshow.sound
               : key == "random" ? &o.slideshow.randomOrder : nullptr;
    if (key == "pictures") {
        // pictures and sounds may repeat; each line appends one path.
        o.picturePaths.push_back(Resolve(*l, value));
    } else if (key == "sounds") {
        o.soundPaths.push_back(Resolve(*l, value));
    } else if (key == "seconds") {
        char* end = nullptr;
        errno = 0;
        long seconds = std::strtol(value, &end, 10);
        // This refuses empty text, trailing characters such as "90s", overflow, and numbers
        // outside 1 to 3600.
        if (end == value || *end != '\0' || errno != 0 || seconds < 1 || seconds > 3600)
            return Refuse(l, "seconds must be a number from 1 to 3600, not \"" + std::string(value) + "\"");
        o.slideshow.seconds = static_cast<uint32_t>(seconds);
    } else if (flag != nullptr) {
        if (!ParseBoolean(value, flag))
            return Refuse(l, key + " must be true/false, yes/no, on/off or 1/0, not \"" + std::string(value) + "\"");
    } else {
        return Refuse(l, "unknown key \"" + key + "\" in [slideshow] (pictures, sounds, seconds, fade, sound, random)");
    }
    return 1;
}

int OnValue(void* user, const char* section, const char* name, const char* value)
{
    Loading* l = static_cast<Loading*>(user);
    // Once an error is kept, later values are ignored and count as accepted, so the parser reports
    // no further handler errors.
    if (l->errorLine != 0)
        return 1;  // the first error is the one reported
    BuildOptions& o = *l->options;
    std::string s = section, n = name;
    if (s == "media")
        return OnMediaValue(l, n, value);
    if (s == "slideshow")
        return OnSlideshowValue(l, n, value);
    if (s != "package")
        return Refuse(l, "unknown section [" + s + "] (package, media or slideshow)");
    // Section and key names are compared case-sensitively. A [package] key given twice keeps its
    // last value.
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
        long base = std::strtol(value, &end, 10);
        if (end == value || *end != '\0' || errno != 0 || base < 0 || base > 65535)
            return Refuse(l, "media_base must be a number from 0 to 65535, not \"" + std::string(value) + "\"");
        o.mediaNumberBase = static_cast<uint16_t>(base);
    } else if (n == "level") {
        if (!ParseLevel(value, &o.level))
            return Refuse(l, "level must be fast, normal or best, not \"" + std::string(value) + "\"");
    } else if (n == "encoding") {
        if (!ParseTextEncoding(value, &o.encoding))
            return Refuse(l, "encoding must be utf-8 or windows-1252, not \"" + std::string(value) + "\"");
    } else if (n == "store") {
        if (!ParseBoolean(value, &o.storeRaw))
            return Refuse(l, "store must be true/false, yes/no, on/off or 1/0, not \"" + std::string(value) + "\"");
    } else {
        return Refuse(l, "unknown key \"" + n + "\" in [package]");
    }
    return 1;
}

}  // namespace

// The spec is split at the first two commas. "intro.mpg,.MPG,file" gives suffix ".MPG" and marker
// ' '. "chime.wav" gives ".WAV" and '_'. With "a.wav," the suffix is given as empty. Any further
// comma stays in the kind, which is then refused. The path is not resolved against any folder.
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

bool ParseBoolean(const std::string& text, bool* value)
{
    // Matching ignores case, so "YES" is true; "2" is refused and leaves the value unchanged.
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
    size_t slash = path.find_last_of('/');
    l.folder = slash == std::string::npos ? "" : path.substr(0, slash);
    l.options = options;
    // Only the media list is cleared; other options keep their earlier values unless the file sets
    // them.
    options->iniPath = path;
    options->media.clear();
    l.file = std::fopen(path.c_str(), "rb");
    if (l.file == nullptr)
        return Fail(failure, FAULT_FILE, path + ": " + std::strerror(errno));
    int syntax = ini_parse_stream(ReadLine, &l, OnValue, &l);
    // The error flag is read before fclose, because the stream cannot be queried after it is
    // closed.
    bool readError = std::ferror(l.file) != 0;
    std::fclose(l.file);
    if (readError)
        return Fail(failure, FAULT_FILE, path + ": read error");
    // The overlong line is reported when the parser stopped there: no other syntax error, or none
    // before this line, and no earlier refusal. l.line is the cut line, because ReadLine counted
    // it before stopping.
    if (l.longestLine != 0 && (syntax == 0 || syntax >= l.line) && l.errorLine == 0)
        return Fail(failure, FAULT_REQUEST,
                    path + ":" + std::to_string(l.line) + ": the line is longer than " +
                        std::to_string(l.longestLine) + " characters, the most an INI line may hold; " +
                        "give this value as a flag");
    // A syntax error wins only when it comes before the first refusal. A refusal makes the parser
    // report its own line, equal to errorLine, and then the stored message is used.
    if (syntax > 0 && (l.errorLine == 0 || syntax < l.errorLine))
        return Fail(failure, FAULT_REQUEST,
                    path + ":" + std::to_string(syntax) + ": not a valid INI line (expected [section], " +
                        "key = value or a comment)");
    // The last [media] section is added only when nothing failed, so a failing load adds no
    // section from its end.
    if (l.errorLine == 0)
        FinishMedia(&l);
    if (l.errorLine != 0)
        return Fail(failure, FAULT_REQUEST, path + ":" + std::to_string(l.errorLine) + ": " + l.error);
    return true;
}
