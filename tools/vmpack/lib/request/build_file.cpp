// Reading and writing the build file (build_file.h) through the settings
// table. The reading keeps to the INI dialect vmpack has always read:
// blanks around keys and values dropped, a line shorter than three
// characters skipped, ";" ending a value, one pair of quotes taken off.
#include "request/build_file.h"

#include <map>

#include "package/build_package.h"
#include "package/package_limits.h"
#include "request/build_settings.h"

namespace {

// Blanks are the six characters the C locale's isspace takes, tested by value so the result
// depends neither on the locale nor on whether char is signed.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Both ends are cut by index and one substring is taken; an all-blank text gives "" because start
// meets end before the second loop moves.
std::string Trim(const std::string& text)
{
    size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// One pair only, and only when both ends hold the same quote: "\"a\"" gives a and "\"\"" gives an
// empty text, while "'a\"" and a lone quote are kept as they are.
std::string Unquoted(std::string text)
{
    if (text.size() > 1 && (text.front() == '"' || text.front() == '\'') && text.front() == text.back())
        text = text.substr(1, text.size() - 2);
    return text;
}

// A dotted name with each part unquoted; an empty last part is dropped.
std::string UnquotedParts(const std::string& name)
{
    // Without a dot the whole name is one part.
    if (name.find('.') == std::string::npos)
        return Unquoted(name);
    std::string joined;
    size_t start = 0;
    while (start < name.size()) {
        size_t dot = name.find('.', start);
        std::string part = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // A dot goes before every part but the first, so empty parts keep their dots: ".a" stays
        // ".a" (start is 1 by the second part) and "a..b" stays "a..b". "a." gives "a" because the
        // loop ends once start reaches the end.
        joined += (joined.empty() && start == 0 ? "" : ".") + Unquoted(part);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    return joined;
}

// One [media] section as it is read: its keys may come in any order.
struct MediaSection {
    int line = 0;  // the line of its header; 0 outside one
    // Keyed by the table's own key for the setting; FinishMedia reads "file" and "suffix" from it,
    // and OnValue refuses a key already marked.
    std::map<std::string, bool> given;
};

// The state of one ReadBuildFile, passed to every line handler; a non-zero errorLine is the only
// sign of failure the reading loop looks at.
struct Reading {
    std::string shownName;
    // Points at the caller's function, which may be empty; OnValue then keeps paths as written.
    const std::function<std::string(const std::string&)>* resolve;
    BuildSpec* spec;
    int line = 0;          // the line being read, from 1
    std::string section;   // the section it is in ("" before the first)
    MediaSection media;
    std::string error;
    int errorLine = 0;
    std::map<std::string, int> seen;  // "[section] key" and "[section]" -> the line that gave it
};

// Returns false so a handler can end with it; the message is pinned to the line being read.
bool Refuse(Reading* r, const std::string& message)
{
    r->error = message;
    r->errorLine = r->line;
    return false;
}

// Refuses a second [package] or [slideshow] section and a key given twice
// in one (licence and license are one key), naming both lines: a repeat
// would otherwise quietly replace what the first one said.
bool RefuseRepeat(Reading* r, const std::string& what, const std::string& where)
{
    auto first = r->seen.find(where);
    if (first == r->seen.end()) {
        r->seen[where] = r->line;
        return false;
    }
    Refuse(r, what + " is given twice (first at line " + std::to_string(first->second) + ")");
    return true;
}

// Closes the open [media] section, both at the next section header and at the end of the file; a
// missing "file =" is reported at the section's header line, not at the line being read.
bool FinishMedia(Reading* r)
{
    MediaSection& m = r->media;
    if (m.line == 0)
        return true;
    // The entry OnSection added when this section opened, which the section's keys have filled.
    MediaInput& media = r->spec->media.back();
    if (!m.given["file"]) {
        r->error = "this [media] section has no \"file =\" line";
        r->errorLine = m.line;
        return false;
    }
    // With no suffix line, the suffix comes from the path.
    if (!m.given["suffix"])
        media.suffix = DefaultMediaSuffix(media.path);
    media.origin = r->shownName + ":" + std::to_string(m.line) + ": [media] " + media.path;
    // Cleared so the next section's keys are counted from nothing, and a later call with no
    // [media] open does nothing.
    m = MediaSection();
    return true;
}

bool OnSection(Reading* r, const std::string& section)
{
    // The section before is finished first, so its missing file is reported before this header is
    // taken.
    if (!FinishMedia(r))
        return false;
    r->section = section;
    // Every [media] header opens a new entry, so media sections may repeat. Any other name, even
    // an unknown one, is taken here and refused only when a key comes inside it.
    if (section == "media") {
        r->media.line = r->line;
        r->spec->media.emplace_back();
    } else if ((section == "package" || section == "slideshow") &&
               RefuseRepeat(r, "the section [" + section + "]", "[" + section + "]")) {
        return false;
    }
    return true;
}

bool OnValue(Reading* r, const std::string& key, const std::string& value)
{
    SettingSection section;
    if (r->section == "package")
        section = SECTION_PACKAGE;
    else if (r->section == "media")
        section = SECTION_MEDIA;
    else if (r->section == "slideshow")
        section = SECTION_SLIDESHOW;
    else
        return Refuse(r, r->section.empty()
                             ? "\"" + key + "\" comes before the first section ([package], [media] or [slideshow])"
                             : "unknown section [" + r->section + "] (package, media or slideshow)");
    const BuildSetting* setting = FindBuildSetting(section, key);
    if (setting == nullptr) {
        // [package] lists no keys; [media]'s list ends with " or " ("file, suffix or kind");
        // [slideshow]'s is joined by commas throughout.
        std::string keys = section == SECTION_PACKAGE ? "" : " (" + SectionKeys(section, section == SECTION_MEDIA ? " or " : nullptr) + ")";
        return Refuse(r, "unknown key \"" + key + "\" in [" + r->section + "]" + keys);
    }
    // A media key is refused on its second use within one section, whatever the setting. In other
    // sections a setting with a clear function (a list) may repeat; any other is checked under
    // "[section] key" with the table's key, so licence and license count as one key.
    if (section == SECTION_MEDIA) {
        bool& given = r->media.given[setting->key];
        if (given)
            return Refuse(r, "\"" + key + "\" is given twice in one [media] section");
        given = true;
    } else if (setting->clear == nullptr &&
               RefuseRepeat(r, "\"" + key + "\" in [" + r->section + "]", "[" + r->section + "] " + setting->key)) {
        return false;
    }
    // Only settings marked as paths go through resolve, and only when the caller gave one; a
    // refusal quotes the value as written, not as resolved.
    std::string text = setting->path && *r->resolve ? (*r->resolve)(value) : value;
    if (!setting->parse(text, r->spec))
        return Refuse(r, KeyRefusal(*setting, value));
    // Remembers the file and line that gave the name, for later messages about it.
    if (setting->section == SECTION_PACKAGE && std::string(setting->key) == "name")
        r->spec->nameOrigin = r->shownName + ":" + std::to_string(r->line) + ": name";
    return true;
}

// One line, its line end gone.
bool ReadLine(Reading* r, const std::string& raw)
{
    // Blanks are taken off before the length test, so a line of fewer than three visible
    // characters, such as "[]", is skipped rather than refused.
    std::string line = Trim(raw);
    if (line.size() < 3)
        return true;
    if (line.front() == '[' && line.back() == ']') {
        std::string section = line.substr(1, line.size() - 2);
        // "[[media]]" is read as [media].
        if (section.size() > 1 && section.front() == '[' && section.back() == ']')
            section = section.substr(1, section.size() - 2);
        std::string lower;
        // The lower-case copy serves only to spot [default], which is skipped without closing the
        // section before it, so keys after it still belong to that section. Other names keep their
        // case, so [Package] is an unknown section.
        for (char c : section)
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (lower == "default")
            return true;
        return OnSection(r, UnquotedParts(section));
    }
    // A comment mark counts only as a line's first character; a ";" later in a line is handled
    // below as the end of the value.
    if (line.front() == ';' || line.front() == '#')
        return true;
    size_t equals = line.find('=');
    if (equals == std::string::npos)
        return Refuse(r, "not a valid INI line (expected [section], key = value or a comment)");
    std::string key = UnquotedParts(Trim(line.substr(0, equals)));
    std::string value = Trim(line.substr(equals + 1));
    // The first ";" ends the value even inside quotes, which is why WritableValue refuses a value
    // holding one.
    size_t comment = value.find(';');
    if (comment != std::string::npos)
        value = Trim(value.substr(0, comment));
    // Quotes are taken off after the comment is cut, so `"a b" ; note` gives a b.
    return OnValue(r, key, Unquoted(value));
}

// A value as a line holds it: quoted when its blanks or quotes would
// otherwise be taken off.
bool WritableValue(const std::string& key, const std::string& value, std::string* written, Failure* failure)
{
    // Refuses characters that reading would not give back: a ";" would end the value early, and a
    // line end would split the line.
    for (unsigned char c : value) {
        if (c < 0x20 || c == 0x7F)
            return Fail(failure, FAULT_REQUEST, key + " = " + value + ": a build file cannot hold a control character");
        if (c == ';')
            return Fail(failure, FAULT_REQUEST,
                        key + " = " + value + ": a build file cannot hold \";\" in a value (it starts a comment)");
    }
    // Quoted when reading would otherwise change the value: blanks at its ends would be trimmed,
    // and a value already in matching quotes would lose them. For example, "x" with its quotes is
    // written as ""x"" and read back as "x". An empty value is quoted too, and reads back empty.
    bool quoted = value.empty() || IsBlank(value.front()) || IsBlank(value.back()) ||
                  (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
                   value.front() == value.back());
    *written = quoted ? "\"" + value + "\"" : value;
    std::string line = key + " = " + *written;
    // The same limit, line end not counted, that ReadBuildFile holds each line to, so what is
    // written can be read back.
    if (line.size() > MAX_BUILD_FILE_LINE)
        return Fail(failure, FAULT_REQUEST,
                    key + " = " + value + ": the line is longer than " + std::to_string(MAX_BUILD_FILE_LINE) +
                        " characters, the most a build file's line may hold");
    return true;
}

bool WriteLine(const std::string& key, const std::string& value, std::string* text, Failure* failure)
{
    std::string written;
    if (!WritableValue(key, value, &written, failure))
        return false;
    *text += key + " = " + written + "\r\n";
    return true;
}

// The section's settings that differ from their defaults (all, with
// everything), as lines.
bool WriteSection(const BuildSpec& spec, SettingSection section, bool everything, std::string* text,
                  bool* wrote, Failure* failure)
{
    // Lines are written in table order.
    for (const BuildSetting& s : BuildSettings()) {
        // A setting with no values function, such as random, is read but never written.
        if (s.section != section || s.values == nullptr)
            continue;
        std::vector<std::string> values = s.values(spec);
        // Skipped when it has no value, or when its first value equals the default and it is
        // neither a list (clear set) nor forced out by everything. A list is written whenever it
        // holds a value, one line per value.
        if (values.empty() || (!(everything && s.alwaysWritten) && s.clear == nullptr &&
                               values.front() == SettingDefault(s)))
            continue;
        for (const std::string& value : values)
            if (!WriteLine(s.key, value, text, failure))
                return false;
        *wrote = true;
    }
    return true;
}

}  // namespace

bool ReadBuildFile(const uint8_t* bytes, size_t size, const std::string& shownName,
                   const std::function<std::string(const std::string&)>& resolve, BuildSpec* spec, Failure* failure)
{
    // Checked on the size given, before anything is copied.
    if (size > MAX_BUILD_FILE_SIZE)
        return Fail(failure, FAULT_REQUEST,
                    shownName + ": is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(MAX_BUILD_FILE_SIZE) + " a build file can be");
    Reading r;
    r.shownName = shownName;
    r.resolve = &resolve;
    r.spec = spec;
    std::string text(reinterpret_cast<const char*>(bytes), size);
    // A UTF-8 byte order mark at the start is dropped so it is not read as part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    size_t start = 0;
    // Stops at the first refused line and leaves the rest unread.
    while (start < text.size() && r.errorLine == 0) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // A final line with no line end runs to the end of the text; a file ending in "\n" gives
        // no extra empty line, because start then equals the size.
        start = end + 1;
        ++r.line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Measured after the CR is dropped but before blanks are trimmed, so leading and trailing
        // blanks count toward the limit.
        if (line.size() > MAX_BUILD_FILE_LINE)
            return Fail(failure, FAULT_REQUEST,
                        shownName + ":" + std::to_string(r.line) + ": the line is longer than " +
                            std::to_string(MAX_BUILD_FILE_LINE) + " characters, the most an INI line may hold; " +
                            "give this value as a flag");
        // The result is not needed here: a refusal sets errorLine, which ends the loop and is
        // reported below.
        ReadLine(&r, line);
    }
    // The last [media] section has no header after it to close it, so its file check happens here.
    if (r.errorLine == 0)
        FinishMedia(&r);
    if (r.errorLine != 0)
        return Fail(failure, FAULT_REQUEST, shownName + ":" + std::to_string(r.errorLine) + ": " + r.error);
    return true;
}

bool WriteBuildFile(const BuildSpec& spec, std::string* text, Failure* failure)
{
    // The [package] header is written even when none of its settings differ from their defaults.
    text->assign("[package]\r\n");
    bool wrote = false;
    if (!WriteSection(spec, SECTION_PACKAGE, false, text, &wrote, failure))
        return false;
    for (const MediaInput& media : spec.media) {
        *text += "[media]\r\n";
        // Every media section is written whole, with its suffix and kind even at their defaults;
        // any kind marker but '_' and 0 is written as "file".
        if (!WriteLine("file", media.path, text, failure) || !WriteLine("suffix", media.suffix, text, failure) ||
            !WriteLine("kind", MediaKindWord(media.kindMarker), text, failure))
            return false;
    }
    // [slideshow] is built separately and added only when a line went into it, so a spec with
    // nothing to say about the slideshow gets no empty header.
    std::string slideshow = "[slideshow]\r\n";
    bool slideshowWritten = false;
    // With pictures or sounds named, the settings marked as always written go out even at their
    // defaults.
    bool everything = !spec.picturePaths.empty() || !spec.soundPaths.empty();
    if (!WriteSection(spec, SECTION_SLIDESHOW, everything, &slideshow, &slideshowWritten, failure))
        return false;
    if (slideshowWritten)
        *text += slideshow;
    return true;
}
