// The table of build settings (build_settings.h) and the readers of its
// values.
#include "request/build_settings.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "package/build_package.h"

namespace {

// The words ParseBoolean takes, named in the refusal of a yes/no setting.
const char kBooleanRule[] = "true/false, yes/no, on/off or 1/0";

// Each char goes through unsigned char, so a byte above 0x7F does not reach tolower as a negative
// value.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A whole number from low to high, in decimal (a leading sign or blank as
// strtol takes it).
bool ParseNumber(const std::string& text, long low, long high, long* out)
{
    // errno is cleared first because strtol reports overflow only through it; an out-of-range
    // number then shows as ERANGE, so a clamped value cannot slip through.
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(text.c_str(), &end, 10);
    // Refused: an empty text (strtol reads nothing and end stays at its start, which is '\0'),
    // anything after the digits ("12x" or "7 "), an overflow, and a number out of range. " 7" and
    // "+7" pass because strtol skips leading blanks and takes a sign.
    if (text.empty() || *end != '\0' || errno != 0 || n < low || n > high)
        return false;
    *out = n;
    return true;
}

// Exact and case-sensitive, so "JUK_" is refused. The markers are the ones MediaBytes describes,
// with ' ' standing for file.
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

using Values = std::vector<std::string>;

// An empty text gives no values at all, so WriteSection leaves an unset text setting out.
Values One(const std::string& text)
{
    return text.empty() ? Values() : Values{text};
}

const char* YesNo(bool flag)
{
    return flag ? "yes" : "no";
}

// The media keys' readers write into the last entry and make one if there is none, so a reader
// called with no [media] entry open still has a place to write.
MediaInput* LastMedia(BuildSpec* spec)
{
    if (spec->media.empty())
        spec->media.emplace_back();
    return &spec->media.back();
}

// Each setting's reader and writer: a text field, a list, a flag, a word.
#define TEXT_FIELD(field)                                                                     \
    [](const std::string& t, BuildSpec* s) { s->field = t; return true; },                   \
    [](const BuildSpec& s) { return One(s.field); }, nullptr
// Each macro gives a setting's last three members: a reader that parses into the spec, a writer
// that turns the spec back into values, and a clear function or null. LIST_FIELD is the only macro
// with a clear function: each value read is appended, every value is written, and OnValue lets its
// key repeat.
#define LIST_FIELD(field)                                                                     \
    [](const std::string& t, BuildSpec* s) { s->field.push_back(t); return true; },          \
    [](const BuildSpec& s) { return s.field; }, [](BuildSpec* s) { s->field.clear(); }
// Read with ParseBoolean's words and written back as yes or no, which ParseBoolean takes again.
#define BOOLEAN_FIELD(field)                                                                  \
    [](const std::string& t, BuildSpec* s) { return ParseBoolean(t, &s->field); },            \
    [](const BuildSpec& s) { return Values{YesNo(s.field)}; }, nullptr
// Reads and writes one of the slideshow's choices, picked by the setting's key.
#define CHOICE_FIELD(key)                                                                     \
    [](const std::string& t, BuildSpec* s) { return ParseChoice(key, t, &s->slideshow); },    \
    [](const BuildSpec& s) { return Values{ChoiceWord(key, s.slideshow)}; }, nullptr

// Entry order matters: WriteSection writes lines in it, SectionKeys lists keys in it, and
// FindBuildSetting returns the first match. Entries with no value name (the choice settings) get
// theirs from their rule through SettingValueName.
std::vector<BuildSetting> MakeTable()
{
    return {
        {"stub", nullptr, SECTION_PACKAGE, "--stub", FLAG_VALUE, "PATH",
         "Installer stub (default: the vminst.exe that ships with vmpack: beside vmpack.exe, or in share/vistamere)",
         "the installer stub (vminst.exe)", nullptr, false, false, true, false, TEXT_FIELD(stubPath)},
        {"output", nullptr, SECTION_PACKAGE, "-o,--output", FLAG_VALUE, "PATH",
         "Installer to write (default: \"NAME Setup.exe\" here; .exe is added to a name without an extension; "
         "missing folders are created)",
         "the installer to write", nullptr, false, false, true, false, TEXT_FIELD(outputPath)},
        {"name", nullptr, SECTION_PACKAGE, "--name", FLAG_VALUE, "TEXT", "Screen-saver name", "the screen-saver name",
         nullptr, false, false, false, false, TEXT_FIELD(name)},
        {"licence", "license", SECTION_PACKAGE, "--licence,--license", FLAG_VALUE, "PATH",
         "Licence text shown before installing", "the licence text (also: license)", nullptr, false, false, true,
         false, TEXT_FIELD(licencePath)},
        {"saver", nullptr, SECTION_PACKAGE, "--saver", FLAG_VALUE, "PATH", "The screen saver program (.scr)",
         "the screen saver program (.scr)", nullptr, false, false, true, false, TEXT_FIELD(screenSaverPath)},
        {"data", nullptr, SECTION_PACKAGE, "--data", FLAG_VALUE, "PATH", "The screen saver's data file",
         "the screen saver's data file", nullptr, false, false, true, false, TEXT_FIELD(dataPath)},
        {"uninstaller", nullptr, SECTION_PACKAGE, "--uninstaller", FLAG_VALUE, "PATH",
         "The uninstaller program (default: the UNINSTAL.exe that ships with vmpack: beside vmpack.exe, or in "
         "share/vistamere)",
         "the uninstaller program", nullptr, false, false, true, false, TEXT_FIELD(uninstallerPath)},
        {"file", nullptr, SECTION_MEDIA, "--media", FLAG_VALUES, "PATH",
         "A media file: PATH[,SUFFIX[,KIND]] (repeatable)", "the media file, taken as written (commas too)", nullptr,
         false, true, true, false,
         [](const std::string& t, BuildSpec* s) { LastMedia(s)->path = t; return true; },
         [](const BuildSpec&) { return Values(); }, [](BuildSpec* s) { s->media.clear(); }},
        {"media_base", nullptr, SECTION_PACKAGE, "--media-base", FLAG_VALUE, "0..65535",
         "Number of the first media file", "the number of the first media file (default 1)", "a number from 0 to 65535",
         false, false, false, true,
         [](const std::string& t, BuildSpec* s) {
             // The range 0..65535 is exactly what uint16_t holds, so the cast below never wraps.
             long n;
             if (!ParseNumber(t, 0, 65535, &n))
                 return false;
             s->mediaNumberBase = static_cast<uint16_t>(n);
             return true;
         },
         [](const BuildSpec& s) { return Values{std::to_string(s.mediaNumberBase)}; }, nullptr},
        {"level", nullptr, SECTION_PACKAGE, "--level", FLAG_VALUE, "fast|normal|best", "Compression: fast, normal or best",
         "compression (default best)", "fast, normal or best", false, false, false, true,
         [](const std::string& t, BuildSpec* s) { return ParseLevel(t, &s->level); },
         [](const BuildSpec& s) {
             // Any level but fast or normal is written as best, one of the three words ParseLevel
             // takes back.
             return Values{s.level == ENCODE_FAST ? "fast" : s.level == ENCODE_NORMAL ? "normal" : "best"};
         },
         nullptr},
        {"encoding", nullptr, SECTION_PACKAGE, "--encoding", FLAG_VALUE, "ENCODING",
         "Text of the name, suffixes and licence: utf-8 or windows-1252",
         "utf-8 or windows-1252, see Text below (default utf-8)", "utf-8 or windows-1252", false, false, false, true,
         [](const std::string& t, BuildSpec* s) { return ParseTextEncoding(t, &s->encoding); },
         [](const BuildSpec& s) { return Values{s.encoding == TEXT_UTF8 ? "utf-8" : "windows-1252"}; }, nullptr},
        {"sign_command", nullptr, SECTION_PACKAGE, "--sign-command", FLAG_VALUE, "COMMAND",
         "Signing tool to run, naming the file {file} or {in} {out}",
         "the signing tool to run, see Signing below (default: none)", nullptr, false, false, false, false,
         TEXT_FIELD(signCommand)},
        {"sign_timeout", nullptr, SECTION_PACKAGE, "--sign-timeout", FLAG_VALUE, "SECONDS",
         "Seconds the signing tool may take for one file before it is ended (default 600)",
         "the signing tool's time for one file, 1..86400 (default 600)", "a number of seconds from 1 to 86400", false,
         false, false, false,
         [](const std::string& t, BuildSpec* s) { return ParseSignTimeout(t, &s->signTimeout); },
         [](const BuildSpec& s) { return Values{std::to_string(s.signTimeout)}; }, nullptr},
        {"store", nullptr, SECTION_PACKAGE, "--store,!--no-store", FLAG_SWITCH_PAIR, "BOOLEAN",
         "Store every file raw, without compression (or not)", "store every file raw (default false)", kBooleanRule,
         false, false, false, false, BOOLEAN_FIELD(storeRaw)},
        {"suffix", nullptr, SECTION_MEDIA, nullptr, FLAG_NONE, "TEXT", nullptr,
         "as SUFFIX above (default: the upper-case extension)", nullptr, false, true, false, false,
         [](const std::string& t, BuildSpec* s) { LastMedia(s)->suffix = t; return true; },
         [](const BuildSpec&) { return Values(); }, nullptr},
        {"kind", nullptr, SECTION_MEDIA, nullptr, FLAG_NONE, "juk_|juke|file", nullptr, "as KIND above (default juk_)",
         "juk_, juke or file", false, true, false, false,
         [](const std::string& t, BuildSpec* s) { return ParseKind(t, &LastMedia(s)->kindMarker); },
         [](const BuildSpec&) { return Values(); }, nullptr},
        {"pictures", nullptr, SECTION_SLIDESHOW, "--pictures", FLAG_VALUES, "DIR|FILE",
         "Make a slideshow of the pictures in these folders (or files)",
         "a folder (or file) of pictures; repeatable", nullptr, false, false, true, false, LIST_FIELD(picturePaths)},
        {"sounds", nullptr, SECTION_SLIDESHOW, "--sounds", FLAG_VALUES, "DIR|FILE",
         "The slideshow's sounds: folders or files", "a folder (or file) of sounds; repeatable", nullptr, false,
         false, true, false, LIST_FIELD(soundPaths)},
        {"seconds", nullptr, SECTION_SLIDESHOW, "--seconds", FLAG_VALUE, "1..3600",
         "Slideshow: seconds per picture (default 5)", "each picture's time (default 5)", SECONDS_RULE,
         false, true, false, false,
         [](const std::string& t, BuildSpec* s) { return ParseSeconds(t, &s->slideshow.seconds); },
         [](const BuildSpec& s) { return Values{std::to_string(s.slideshow.seconds)}; }, nullptr},
        {"fade", nullptr, SECTION_SLIDESHOW, "--fade", FLAG_VALUE, "BOOLEAN",
         "Slideshow: fade between pictures (default yes)", "fade between pictures, or cut (default yes)", kBooleanRule,
         false, true, false, false, BOOLEAN_FIELD(slideshow.fade)},
        {"sound", nullptr, SECTION_SLIDESHOW, "--sound", FLAG_VALUE, "BOOLEAN", "Slideshow: play the sounds (default yes)",
         "play the sounds (default yes)", kBooleanRule, false, true, false, false, BOOLEAN_FIELD(slideshow.sound)},
        {"random", nullptr, SECTION_SLIDESHOW, "--random", FLAG_VALUE, "BOOLEAN",
         "Slideshow: yes is --order shuffle, no --order sequence", "yes is order = shuffle, no order = sequence",
         kBooleanRule, false, false, false, false,
         [](const std::string& t, BuildSpec* s) { return ParseBoolean(t, &s->slideshow.randomOrder); }, nullptr,
         nullptr},
        {"portrait", nullptr, SECTION_SLIDESHOW, "--portrait", FLAG_VALUE, nullptr,
         "Slideshow: a picture whose shape is not the screen's over a blurred copy of itself, or black (default fill)",
         "a picture not of the screen's shape: over a blurred copy, or on black (default fill)", nullptr, true, true, false, false,
         CHOICE_FIELD("portrait")},
        {"screens", nullptr, SECTION_SLIDESHOW, "--screens", FLAG_VALUE, nullptr,
         "Slideshow: each monitor its own picture, or the same on all (default each)",
         "each monitor its own picture, or one on all (default each)", nullptr, true, true, false, false,
         CHOICE_FIELD("screens")},
        {"order", nullptr, SECTION_SLIDESHOW, "--order", FLAG_VALUE, nullptr,
         "Slideshow: the pictures in order, or shuffled, each once before any repeats (default sequence)",
         "the pictures in order, or shuffled (default sequence)", nullptr, true, true, false, false,
         CHOICE_FIELD("order")},
        {"caption", nullptr, SECTION_SLIDESHOW, "--caption", FLAG_VALUE, nullptr,
         "Slideshow: a caption: none, the date taken, the file name, or both (default none)",
         "the date taken and/or the file name (default none)", nullptr, true, true, false, false,
         CHOICE_FIELD("caption")},
        {"motion", nullptr, SECTION_SLIDESHOW, "--motion", FLAG_VALUE, nullptr,
         "Slideshow: a gentle zoom and pan, or none (default none)", "a slow zoom and pan (default none)", nullptr,
         true, true, false, false, CHOICE_FIELD("motion")},
        {"fit", nullptr, SECTION_SLIDESHOW, "--fit", FLAG_VALUE, "WIDTHxHEIGHT",
         "Slideshow: shrink pictures larger than this box, e.g. 3840x2160 (default: none)",
         "shrink larger pictures to fit the box, as --fit (default: none)",
         "WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160)", false, false, false, false,
         [](const std::string& t, BuildSpec* s) { return ParseFitBox(t, &s->fit); },
         [](const BuildSpec& s) {
             // A width of 0 means no box, so no value is written and the key stays out of the
             // file.
             return s.fit.width == 0 ? Values()
                                     : Values{std::to_string(s.fit.width) + "x" + std::to_string(s.fit.height)};
         },
         nullptr},
        {"skip_unusable", nullptr, SECTION_SLIDESHOW, "--skip-unusable", FLAG_SWITCH, "BOOLEAN",
         "Slideshow: build without the files that cannot be used, and list them",
         "build without the files that cannot be used (default no)", kBooleanRule, false, false, false, false,
         BOOLEAN_FIELD(skipUnusable)},
    };
}

}  // namespace

const std::vector<BuildSetting>& BuildSettings()
{
    // Built once, on the first call, and kept for the life of the program, so the pointers
    // FindBuildSetting hands out stay valid; C++11 makes this first initialisation thread-safe.
    static const std::vector<BuildSetting> table = MakeTable();
    return table;
}

const BuildSetting* FindBuildSetting(SettingSection section, const std::string& key)
{
    // A key matches a setting's key or its alias, and only within the given section: "license" in
    // [package] finds licence.
    for (const BuildSetting& s : BuildSettings())
        if (s.section == section && (key == s.key || (s.alias != nullptr && key == s.alias)))
            return &s;
    return nullptr;
}

const char* SectionName(SettingSection section)
{
    // Any section but package and media is named slideshow.
    return section == SECTION_PACKAGE ? "package" : section == SECTION_MEDIA ? "media" : "slideshow";
}

std::string SettingRule(const BuildSetting& setting)
{
    // A choice setting's rule comes from ChoiceRule by its key; a setting without a rule gives an
    // empty text.
    if (setting.choice)
        return ChoiceRule(setting.key);
    return setting.rule != nullptr ? setting.rule : "";
}

std::string SettingValueName(const BuildSetting& setting)
{
    if (setting.valueName != nullptr)
        return setting.valueName;
    // The value name is the rule with its joins turned into bars: "a, b or c" becomes "a|b|c".
    // Each loop repeats until no join is left.
    std::string rule = ChoiceRule(setting.key);
    for (size_t at; (at = rule.find(", ")) != std::string::npos;)
        rule.replace(at, 2, "|");
    for (size_t at; (at = rule.find(" or ")) != std::string::npos;)
        rule.replace(at, 4, "|");
    return rule;
}

std::string SettingDefault(const BuildSetting& setting)
{
    if (setting.values == nullptr)
        return "";
    // The default is the first value a fresh spec gives. A setting whose fresh value is an empty
    // text, or that has no writer, has "" as its default; WriteSection compares against this.
    std::vector<std::string> values = setting.values(BuildSpec());
    return values.empty() ? "" : values.front();
}

std::string SectionKeys(SettingSection section, const char* lastJoin)
{
    std::vector<std::string> keys;
    for (const BuildSetting& s : BuildSettings())
        if (s.section == section)
            keys.push_back(s.key);
    std::string text;
    for (size_t i = 0; i < keys.size(); ++i) {
        // Only the join before the last key is lastJoin: [media] with " or " gives "file, suffix
        // or kind", and a null lastJoin keeps commas throughout.
        if (i > 0)
            text += i + 1 == keys.size() && lastJoin != nullptr ? lastJoin : ", ";
        text += keys[i];
    }
    return text;
}

std::string KeyRefusal(const BuildSetting& setting, const std::string& value)
{
    // For level given "quick" this reads: level must be fast, normal or best, not "quick".
    return std::string(setting.key) + " must be " + SettingRule(setting) + ", not \"" + value + "\"";
}

std::string LongFlag(const BuildSetting& setting)
{
    if (setting.flags == nullptr)
        return "";
    // The long flag runs from the first "--" to the next comma: "-o,--output" gives --output,
    // "--licence,--license" gives --licence, and "--store,!--no-store" gives --store.
    std::string flags = setting.flags;
    size_t at = flags.find("--");
    std::string flag = flags.substr(at, flags.find(',', at) == std::string::npos ? std::string::npos
                                                                                  : flags.find(',', at) - at);
    return flag;
}

std::string FlagRefusal(const BuildSetting& setting, const std::string& value)
{
    // For example: build: --level "quick" must be fast, normal or best.
    return "build: " + LongFlag(setting) + " \"" + value + "\" must be " + SettingRule(setting);
}

bool ParseMediaSpec(const std::string& spec, MediaInput* media, Failure* failure)
{
    // The defaults are set first and then overwritten by whatever parts are given: the path runs
    // to the first comma, the suffix to the second, and the kind is the rest.
    media->origin = "--media \"" + spec + "\"";
    size_t first = spec.find(',');
    media->path = spec.substr(0, first);
    media->suffix = DefaultMediaSuffix(media->path);
    media->kindMarker = '_';
    if (first == std::string::npos)
        return true;
    size_t second = spec.find(',', first + 1);
    // "a.mpg,.X" sets the suffix to .X and keeps kind juk_, while "a.mpg,,file" gives an empty
    // suffix. A path holding a comma cannot be given this way, unlike a build file's "file =".
    media->suffix = spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos)
        return true;
    // Everything after the second comma is the kind, so "a,b,file,x" has the kind "file,x" and is
    // refused.
    std::string kind = spec.substr(second + 1);
    // The table holds a kind entry in [media], so the lookup in the message finds it.
    if (!ParseKind(kind, &media->kindMarker))
        return Fail(failure, FAULT_REQUEST,
                    media->origin + ": " + KeyRefusal(*FindBuildSetting(SECTION_MEDIA, "kind"), kind));
    return true;
}

const char* MediaKindWord(uint8_t marker)
{
    // The reverse of ParseKind; any marker but '_' and 0 is taken as file.
    return marker == '_' ? "juk_" : marker == 0 ? "juke" : "file";
}

bool ParseLevel(const std::string& text, EncodeLevel* level)
{
    // Exact and case-sensitive, unlike ParseBoolean.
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
    long n;
    // Any value from 1 to 86400 fits unsigned, so the cast keeps it.
    if (!ParseNumber(text, 1, 86400, &n))
        return false;
    *seconds = static_cast<unsigned>(n);
    return true;
}

bool ParseBoolean(const std::string& text, bool* value)
{
    // Case does not matter ("Yes", "OFF"); on a refusal *value is left as it was.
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
