/*
 * Holds the help text for media, slideshow, build-file, text and signing options. Four sections
 * are fixed strings. The build-file section is built by IniHelp from the settings table, listing
 * each key BuildSettings holds for the three sections it names, with the key's value form and
 * help, plus the line limit from MAX_BUILD_FILE_LINE.
 */
#include "help_text.h"

#include "request/build_file.h"
#include "request/build_settings.h"

// The example assumes a --media-base of 1: chime.wav takes number 1 with the default JUK_ kind and
// its upper-cased extension, and intro.mpg takes number 2 with the given .MPG suffix and the file
// kind.
const char kMediaHelp[] =
    "Media files: --media PATH[,SUFFIX[,KIND]], repeatable, numbered from --media-base in order.\n"
    "  SUFFIX  ends the installed name; default: the file's extension in upper case (\".WAV\")\n"
    "  KIND    juk_ (default), juke or file: the name starts with JUK_, JUKE or FILE\n"
    "  --media chime.wav --media intro.mpg,.MPG,file installs JUK_0001.WAV and FILE0002.MPG.\n"
    "  A path that holds a comma is given in an INI [media] section.";

// The limits and defaults stated here (pixel sizes, quality, seconds, media numbers) are literal
// text, not read from constants, so a change to one of them must be made here as well.
const char kSlideshowHelp[] =
    "Slideshow: --pictures DIR|FILE... (and --sounds DIR|FILE...) instead of --saver and --data\n"
    "packs the slideshow screen saver (Slideshow.scr beside the stub), a data file vmpack writes,\n"
    "the uninstaller (UNINSTAL.exe beside the stub unless --uninstaller is given), every picture\n"
    "as FILE<number>.<EXT> and every sound as JUK_<number>.<EXT>, pictures first, each folder's\n"
    "files in Explorer's order (case ignored, numbers by value). Files Explorer does not show\n"
    "(Thumbs.db, desktop.ini, names that start with \".\", hidden or system files), sub-folders and\n"
    "a file given twice are skipped. Pictures must be BMP, JPEG, PNG, GIF or TIFF files whose\n"
    "structure vmpack can read, at most 32768 pixels a side and 64 megapixels; a vmpack built with\n"
    "the photo libraries (the Linux one) also takes HEIC, WebP and AVIF photos and packs each as a\n"
    "baseline JPEG, upright and in sRGB, at quality 90. Sounds must be WAV,\n"
    "MP3, MIDI, WMA or AIFF files, checked the same way. Every file that cannot be used is listed in\n"
    "one report, grouped by what to do about it (e.g. \"3 HEIC photos: ... save them as JPEG\"), and\n"
    "nothing is built (status 1, or 2 when one could not be read); --skip-unusable (INI:\n"
    "skip_unusable = yes) builds without them and lists what was left out. Every name stays 8.3\n"
    "(.jpeg installs as .JPG, .tiff as .TIF); media numbers end at 9999.\n"
    "  --seconds 1..3600  each picture's time (default 5)    --fade BOOLEAN   fade, or cut (default yes)\n"
    "  --sound BOOLEAN    play the sounds (default yes)      --order sequence|shuffle (default sequence)\n"
    "  --portrait fill|black   a picture whose shape is not the screen's, over a blurred, darkened\n"
    "                          copy of itself, or on black (default fill)\n"
    "  --screens each|same     each monitor its own picture, in turn, or one on all (default each)\n"
    "  --caption none|date|name|both   the date taken (Exif) and/or the file name (default none)\n"
    "  --motion none|gentle    a slow zoom (at most 8%) and pan along the long side (default none)\n"
    "shuffle shows every picture once before any repeats, and goes on where the last run stopped;\n"
    "--random yes is --order shuffle, --random no --order sequence (--order wins).\n"
    "  --fit WIDTHxHEIGHT each JPEG, HEIC, WebP or AVIF picture larger than the box once upright is\n"
    "                     shrunk to fit it, as a JPEG (default: none; photo libraries needed)\n"
    "The settings are the package's defaults; each user may change them with the saver's /c.";

// The build file's keys, a line each, from the settings table.
std::string IniHelp()
{
    // The line limit is the only number in this section taken from a constant.
    std::string text =
        "INI file (--from FILE): flags win over the file, and --media replaces all of its [media]\n"
        "sections. Paths are relative to the INI file's folder. A line holds at most " +
        std::to_string(MAX_BUILD_FILE_LINE) + " characters.\n";
    // Sections print in this order, and a setting whose section is not in this table is never
    // listed; SECTION_PACKAGE has no note, so its heading stands alone.
    const struct {
        SettingSection section;
        const char* about;
    } sections[] = {
        {SECTION_PACKAGE, ""},
        {SECTION_MEDIA, "one section for each media file, numbered in order"},
        {SECTION_SLIDESHOW, "instead of saver, data and [media] (see Slideshow above)"},
    };
    // Pads the left part to column 29 when it is shorter than 27 characters, else adds two blanks:
    // "  [media]" is 9 characters, gets 20 blanks, and its note starts at column 29; a
    // 30-character left part gets 2, and an empty right part gets none.
    auto line = [&text](const std::string& left, const std::string& right) {
        std::string shown = "  " + left;
        if (!right.empty())
            shown += std::string(shown.size() < 27 ? 29 - shown.size() : 2, ' ') + right;
        text += shown + "\n";
    };
    for (const auto& section : sections) {
        // SectionName gives the bracketed heading; the settings then follow in BuildSettings
        // order, each as key = value form, with its keyHelp aligned by line.
        line("[" + std::string(SectionName(section.section)) + "]", section.about);
        for (const BuildSetting& s : BuildSettings())
            if (s.section == section.section)
                line(std::string(s.key) + " = " + SettingValueName(s), s.keyHelp);
    }
    // The closing notes cover how values and repeats are read: the BOOLEAN spellings and the
    // refused duplicate key or section.
    return text +
           "BOOLEAN is true/false, yes/no, on/off or 1/0, in any case. A key given twice in one section,\n"
           "or a second [package] or [slideshow] section, is refused, naming its line.";
}

// Describes the conversion the name, suffixes and licence go through; the 65535-byte licence
// figure is literal text here.
const char kTextHelp[] =
    "Text: the installer shows the name and the licence as Windows-1252 (western Windows).\n"
    "The name, the suffixes and the licence are read as UTF-8 (a leading byte-order mark is\n"
    "dropped) and stored as Windows-1252; every line end of the licence (LF, CR or CR LF) is\n"
    "stored as CR LF. Text that is already Windows-1252 is given with --encoding windows-1252\n"
    "(INI: encoding = windows-1252); it is stored as it is, line ends made CR LF. A character\n"
    "with no Windows-1252 form, bytes that are not valid in the encoding given, or a NUL in\n"
    "the licence are refused, naming their line and column. The licence holds at most 65535\n"
    "bytes as stored. list shows stored text converted back to UTF-8.";

// Describes the signing step BuildInstaller prepares and runs, and the placeholders its command
// may use; the 600-second default timeout is literal text here.
const char kSigningHelp[] =
    "Signing: --sign-command COMMAND (INI: sign_command) runs the author's signing tool on\n"
    "copies of the saver and the uninstaller before they are packed (the inputs are not\n"
    "changed), then on the finished installer before it takes its name. {file} in COMMAND\n"
    "stands for a file signed in place; {in} and {out} for a tool that writes a signed copy, e.g.\n"
    "  --sign-command 'osslsigncode sign -certs cert.pem -key key.pem -in {in} -out {out}'\n"
    "No shell or command interpreter reads COMMAND: it is split into words at blanks (\"...\" or\n"
    "'...' keep blanks in a word, a program path too), the placeholders become files vmpack names\n"
    "in a private temporary folder, and the tool is started with those words (no redirection,\n"
    "pipe or variable). Its output goes to stderr. --sign-timeout SECONDS (INI: sign_timeout)\n"
    "ends a tool that takes longer on one file (default 600, ten minutes). Each signed program\n"
    "must read back as a Windows program with a certificate table; the installer's signature\n"
    "follows the packaged files, and list shows it. A command that fails, runs too long, or\n"
    "leaves a file that is not signed and whole leaves no installer (status 2); a file already\n"
    "at the output stays as it was, and the temporary folder is removed. Whatever the tool\n"
    "starts and leaves running is ended with it. On Windows, a bare program name is looked up\n"
    "over PATH only (never in the current folder: write .\\name for a program there), and a\n"
    "batch file (.bat, .cmd) is refused (status 1), since Windows runs one through cmd.exe,\n"
    "which would read the words as commands: give the signing tool itself, or wrap the\n"
    "script in a program.";
