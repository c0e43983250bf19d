// Every setting of a build, once: its build-file key, its command-line
// flag, how its text becomes a field of the build spec, the rule a bad
// value is refused with, and how it is written back. The command line's
// options, its help, the build-file reader and writer and the studio all
// come from this one table.
#pragma once
#include <string>
#include <vector>

#include "request/exit_status.h"
#include "request/build_spec.h"

enum SettingSection { SECTION_PACKAGE, SECTION_MEDIA, SECTION_SLIDESHOW };

enum FlagForm {
    FLAG_NONE,         // a build-file key only
    FLAG_VALUE,        // --flag VALUE
    FLAG_VALUES,       // --flag VALUE...: repeatable; the flags replace the file's list
    FLAG_SWITCH,       // --flag alone means yes
    FLAG_SWITCH_PAIR,  // --flag yes, --no-flag no
};

struct BuildSetting {
    const char* key;          // in the build file
    const char* alias;        // another spelling of the key, or nullptr
    SettingSection section;
    const char* flags;        // the command line's names, e.g. "-o,--output"; nullptr: none
    FlagForm form;
    const char* valueName;    // what the value is, in help (PATH, BOOLEAN, 1..3600); nullptr: the choice's words
    const char* flagHelp;     // the flag's line in --help
    const char* keyHelp;      // the key's line in the build file's help
    const char* rule;         // the words after "must be"; nullptr: any text, or the choice's words
    bool choice;              // chosen among the words ParseChoice knows for the key
    bool alwaysWritten;       // the writer gives it even at its default
    bool path;                // taken from the build file's folder
    bool showsDefault;        // --help shows the default after the flag's text
    // Text to field: false when the text breaks the rule. A [media] key
    // fills the last of spec->media.
    bool (*parse)(const std::string& text, BuildSpec* spec);
    // Field to text, as written: one item a value (none: nothing to
    // write). nullptr: never written (another key says the same).
    std::vector<std::string> (*values)(const BuildSpec& spec);
    void (*clear)(BuildSpec* spec);  // a list's: empties it before the flags give it anew
};

// The table, in the order --help lists the flags (and the command line
// applies them: --random before --order, which names it anew).
const std::vector<BuildSetting>& BuildSettings();

// The setting of a section by its key or alias; nullptr for none.
const BuildSetting* FindBuildSetting(SettingSection section, const std::string& key);

// A section's name in the build file: "package", "media", "slideshow".
const char* SectionName(SettingSection section);

// The words a bad value must be ("true/false, yes/no, on/off or 1/0");
// empty for a setting that takes any text.
std::string SettingRule(const BuildSetting& setting);

// What help calls the value: the table's name, or a choice's words as
// "fill|black".
std::string SettingValueName(const BuildSetting& setting);

// The default as the writer writes it; empty when there is none.
std::string SettingDefault(const BuildSetting& setting);

// The keys of a section, as an unknown key's message lists them.
std::string SectionKeys(SettingSection section, const char* lastJoin);

// A refused value in a build file: `fade must be <rule>, not "maybe"`.
std::string KeyRefusal(const BuildSetting& setting, const std::string& value);

// A refused value on the command line: `build: --fade "maybe" must be <rule>`.
std::string FlagRefusal(const BuildSetting& setting, const std::string& value);

// The long flag of a setting ("--output"), or "" for a key only.
std::string LongFlag(const BuildSetting& setting);

// --media PATH[,SUFFIX[,KIND]] with KIND one of juk_, juke, file.
bool ParseMediaSpec(const std::string& spec, MediaInput* media, Failure* failure);

// A media file's kind as the build file names it: juk_, juke or file.
const char* MediaKindWord(uint8_t marker);

// The readers the table uses that others share.
bool ParseBoolean(const std::string& text, bool* value);  // true/false, yes/no, on/off, 1/0, any case
bool ParseLevel(const std::string& text, EncodeLevel* level);  // fast, normal or best
bool ParseSignTimeout(const std::string& text, unsigned* seconds);  // 1 to 86400
