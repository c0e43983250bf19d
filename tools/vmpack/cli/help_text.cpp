#include "help_text.h"

const char kMediaHelp[] =
    "Media files: --media PATH[,SUFFIX[,KIND]], repeatable, numbered from --media-base in order.\n"
    "  SUFFIX  ends the installed name; default: the file's extension in upper case (\".WAV\")\n"
    "  KIND    juk_ (default), juke or file: the name starts with JUK_, JUKE or FILE\n"
    "  --media chime.wav --media intro.mpg,.MPG,file installs JUK_0001.WAV and FILE0002.MPG.\n"
    "  A path that holds a comma is given in an INI [media] section.";

const char kSlideshowHelp[] =
    "Slideshow: --pictures DIR|FILE... (and --sounds DIR|FILE...) instead of --saver and --data\n"
    "packs the slideshow screen saver (Slideshow.scr beside the stub), a data file vmpack writes,\n"
    "the uninstaller (UNINSTAL.exe beside the stub unless --uninstaller is given), every picture\n"
    "as FILE<number>.<EXT> and every sound as JUK_<number>.<EXT>, pictures first, each folder's\n"
    "files in Explorer's order (case ignored, numbers by value). Files Explorer does not show\n"
    "(Thumbs.db, desktop.ini, names that start with \".\", hidden or system files) and sub-folders\n"
    "are skipped, and one line says how many. Pictures must be BMP, JPEG, PNG or GIF files whose\n"
    "structure vmpack can read, at most 32768 pixels a side and 64 megapixels; sounds must be WAV,\n"
    "MP3, MIDI, WMA or AIFF files, checked the same way. Every name stays 8.3 (.jpeg installs as\n"
    ".JPG); media numbers end at 9999.\n"
    "  --seconds 1..3600  each picture's time (default 5)    --fade BOOLEAN   fade, or cut (default yes)\n"
    "  --sound BOOLEAN    play the sounds (default yes)      --random BOOLEAN random order (default no)\n"
    "The settings are the package's defaults; each user may change them with the saver's /c.";

const char kIniHelp[] =
    "INI file (--from FILE): flags win over the file, and --media replaces all of its [media]\n"
    "sections. Paths are relative to the INI file's folder. A line holds at most 198 characters.\n"
    "  [package]\n"
    "  stub = PATH                the installer stub (vminst.exe)\n"
    "  output = PATH              the installer to write\n"
    "  name = TEXT                the screen-saver name\n"
    "  licence = PATH             the licence text (also: license)\n"
    "  saver = PATH               the screen saver program (.scr)\n"
    "  data = PATH                the screen saver's data file\n"
    "  uninstaller = PATH         the uninstaller program\n"
    "  media_base = 0..65535      the number of the first media file (default 1)\n"
    "  level = fast|normal|best   compression (default best)\n"
    "  store = BOOLEAN            store every file raw (default false)\n"
    "  encoding = ENCODING        utf-8 or windows-1252, see Text below (default utf-8)\n"
    "  sign_command = COMMAND     the signing tool to run, see Signing below (default: none)\n"
    "  sign_timeout = SECONDS     the signing tool's time for one file, 1..86400 (default 600)\n"
    "  [media]                    one section for each media file, numbered in order\n"
    "  file = PATH                the media file, taken as written (commas too)\n"
    "  suffix = TEXT              as SUFFIX above (default: the upper-case extension)\n"
    "  kind = juk_|juke|file      as KIND above (default juk_)\n"
    "  [slideshow]                instead of saver, data and [media] (see Slideshow above)\n"
    "  pictures = PATH            a folder (or file) of pictures; repeatable\n"
    "  sounds = PATH              a folder (or file) of sounds; repeatable\n"
    "  seconds = 1..3600          fade = BOOLEAN          sound = BOOLEAN          random = BOOLEAN\n"
    "BOOLEAN is true/false, yes/no, on/off or 1/0, in any case. A key given twice in one section,\n"
    "or a second [package] or [slideshow] section, is refused, naming its line.";

const char kTextHelp[] =
    "Text: the installer shows the name and the licence as Windows-1252 (western Windows).\n"
    "The name, the suffixes and the licence are read as UTF-8 (a leading byte-order mark is\n"
    "dropped) and stored as Windows-1252; every line end of the licence (LF, CR or CR LF) is\n"
    "stored as CR LF. Text that is already Windows-1252 is given with --encoding windows-1252\n"
    "(INI: encoding = windows-1252); it is stored as it is, line ends made CR LF. A character\n"
    "with no Windows-1252 form, bytes that are not valid in the encoding given, or a NUL in\n"
    "the licence are refused, naming their line and column. The licence holds at most 65535\n"
    "bytes as stored. list shows stored text converted back to UTF-8.";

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
    "at the output stays as it was, and the temporary folder is removed.";
