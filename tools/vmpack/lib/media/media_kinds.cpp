// The media-kind table and the lookups and lists made from it.
#include "media/media_kinds.h"

#include "media/sound_check.h"

namespace {

// Builds a shown-picture entry; the braces follow MediaExtension's field order (extension, kind,
// picture, sound, photo, installedSuffix), so the sound and photo fields get their "none" values
// and a null installed suffix means the extension itself is used.
constexpr MediaExtension Picture(const char* extension, PictureFormat format, const char* installed = nullptr)
{
    return {extension, MEDIA_PICTURE, format, SOUND_UNKNOWN, PHOTO_OTHER, installed};
}

// Same as Picture for a played sound: the picture format is left unknown.
constexpr MediaExtension Sound(const char* extension, SoundFormat format, const char* installed = nullptr)
{
    return {extension, MEDIA_SOUND, PICTURE_UNKNOWN, format, PHOTO_OTHER, installed};
}

// Converted photos never get an installed suffix here.
constexpr MediaExtension Photo(const char* extension, PhotoKind kind)
{
    return {extension, MEDIA_CONVERTED_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, kind, nullptr};
}

// For kinds the table knows only to explain why a file is not used, so every format field stays
// unknown.
constexpr MediaExtension Known(const char* extension, MediaKind kind)
{
    return {extension, kind, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER, nullptr};
}

}  // namespace

// Order matters. ExtensionsOfKind and the message texts list entries in this order, and
// SoundKindsAcceptedText groups only neighbouring sounds of one format, so each SoundFormat's
// entries must stay together. MediaExtensionOfName returns the first match, so a repeated
// extension would hide its later entry.
const MediaExtension MEDIA_EXTENSIONS[] = {
    Picture("bmp", PICTURE_BMP),
    Picture("dib", PICTURE_BMP),
    Picture("jpg", PICTURE_JPEG),
    Picture("jpeg", PICTURE_JPEG, ".JPG"),
    Picture("jpe", PICTURE_JPEG),
    Picture("png", PICTURE_PNG),
    Picture("gif", PICTURE_GIF),
    Picture("tif", PICTURE_TIFF),
    Picture("tiff", PICTURE_TIFF, ".TIF"),

    // MCI picks a sound's player by its extension, so each format has its own.
    Sound("wav", SOUND_WAV),
    Sound("mp3", SOUND_MP3),
    Sound("mid", SOUND_MIDI),
    Sound("midi", SOUND_MIDI, ".MID"),
    Sound("wma", SOUND_WMA),
    Sound("aif", SOUND_AIFF),
    Sound("aiff", SOUND_AIFF, ".AIF"),
    Sound("aifc", SOUND_AIFF, ".AIF"),

    Photo("heic", PHOTO_HEIF),
    Photo("heif", PHOTO_HEIF),
    Photo("hif", PHOTO_HEIF),
    Photo("webp", PHOTO_WEBP),
    Photo("avif", PHOTO_AVIF),

    Known("dng", MEDIA_RAW_PHOTO), Known("cr2", MEDIA_RAW_PHOTO), Known("cr3", MEDIA_RAW_PHOTO),
    Known("crw", MEDIA_RAW_PHOTO), Known("nef", MEDIA_RAW_PHOTO), Known("nrw", MEDIA_RAW_PHOTO),
    Known("arw", MEDIA_RAW_PHOTO), Known("srf", MEDIA_RAW_PHOTO), Known("sr2", MEDIA_RAW_PHOTO),
    Known("orf", MEDIA_RAW_PHOTO), Known("rw2", MEDIA_RAW_PHOTO), Known("raf", MEDIA_RAW_PHOTO),
    Known("pef", MEDIA_RAW_PHOTO), Known("srw", MEDIA_RAW_PHOTO), Known("x3f", MEDIA_RAW_PHOTO),
    Known("3fr", MEDIA_RAW_PHOTO), Known("erf", MEDIA_RAW_PHOTO), Known("kdc", MEDIA_RAW_PHOTO),
    Known("mrw", MEDIA_RAW_PHOTO), Known("raw", MEDIA_RAW_PHOTO), Known("rwl", MEDIA_RAW_PHOTO),
    Known("iiq", MEDIA_RAW_PHOTO),

    Known("jxl", MEDIA_OTHER_PICTURE), Known("jp2", MEDIA_OTHER_PICTURE), Known("j2k", MEDIA_OTHER_PICTURE),
    Known("jxr", MEDIA_OTHER_PICTURE), Known("wdp", MEDIA_OTHER_PICTURE), Known("hdp", MEDIA_OTHER_PICTURE),
    Known("psd", MEDIA_OTHER_PICTURE), Known("psb", MEDIA_OTHER_PICTURE), Known("xcf", MEDIA_OTHER_PICTURE),
    Known("svg", MEDIA_OTHER_PICTURE), Known("svgz", MEDIA_OTHER_PICTURE), Known("ico", MEDIA_OTHER_PICTURE),
    Known("cur", MEDIA_OTHER_PICTURE), Known("tga", MEDIA_OTHER_PICTURE), Known("pcx", MEDIA_OTHER_PICTURE),
    Known("ppm", MEDIA_OTHER_PICTURE), Known("pgm", MEDIA_OTHER_PICTURE), Known("pbm", MEDIA_OTHER_PICTURE),
    Known("pnm", MEDIA_OTHER_PICTURE), Known("exr", MEDIA_OTHER_PICTURE), Known("hdr", MEDIA_OTHER_PICTURE),
    Known("emf", MEDIA_OTHER_PICTURE), Known("wmf", MEDIA_OTHER_PICTURE), Known("apng", MEDIA_OTHER_PICTURE),

    Known("mp4", MEDIA_VIDEO), Known("m4v", MEDIA_VIDEO), Known("mov", MEDIA_VIDEO), Known("qt", MEDIA_VIDEO),
    Known("avi", MEDIA_VIDEO), Known("mkv", MEDIA_VIDEO), Known("webm", MEDIA_VIDEO), Known("wmv", MEDIA_VIDEO),
    Known("asf", MEDIA_VIDEO), Known("flv", MEDIA_VIDEO), Known("mpg", MEDIA_VIDEO), Known("mpeg", MEDIA_VIDEO),
    Known("mpe", MEDIA_VIDEO), Known("m2ts", MEDIA_VIDEO), Known("mts", MEDIA_VIDEO), Known("ts", MEDIA_VIDEO),
    Known("3gp", MEDIA_VIDEO), Known("3g2", MEDIA_VIDEO), Known("vob", MEDIA_VIDEO), Known("ogv", MEDIA_VIDEO),
    Known("lrv", MEDIA_VIDEO), Known("insv", MEDIA_VIDEO),

    Known("xmp", MEDIA_PHOTO_SETTINGS), Known("aae", MEDIA_PHOTO_SETTINGS), Known("thm", MEDIA_PHOTO_SETTINGS),
    Known("pp3", MEDIA_PHOTO_SETTINGS), Known("dop", MEDIA_PHOTO_SETTINGS), Known("on1", MEDIA_PHOTO_SETTINGS),

    Known("ogg", MEDIA_OTHER_SOUND), Known("oga", MEDIA_OTHER_SOUND), Known("opus", MEDIA_OTHER_SOUND),
    Known("flac", MEDIA_OTHER_SOUND), Known("m4a", MEDIA_OTHER_SOUND), Known("m4b", MEDIA_OTHER_SOUND),
    Known("aac", MEDIA_OTHER_SOUND), Known("alac", MEDIA_OTHER_SOUND), Known("ape", MEDIA_OTHER_SOUND),
    Known("wv", MEDIA_OTHER_SOUND), Known("amr", MEDIA_OTHER_SOUND), Known("ra", MEDIA_OTHER_SOUND),
    Known("rm", MEDIA_OTHER_SOUND), Known("mka", MEDIA_OTHER_SOUND), Known("caf", MEDIA_OTHER_SOUND),
    Known("dsf", MEDIA_OTHER_SOUND), Known("dff", MEDIA_OTHER_SOUND), Known("ac3", MEDIA_OTHER_SOUND),
    Known("weba", MEDIA_OTHER_SOUND), Known("mp2", MEDIA_OTHER_SOUND), Known("spx", MEDIA_OTHER_SOUND),
};

// Taken from the array itself, so adding an entry needs no other change.
const size_t MEDIA_EXTENSION_COUNT = sizeof MEDIA_EXTENSIONS / sizeof MEDIA_EXTENSIONS[0];

// Example: "Pics.v2\IMG.JPEG" has its last dot after its last backslash, giving "jpeg". "a.tar.gz"
// gives "gz", and a name ending in a dot gives "" because substr at the end is empty. Only A to Z
// are lowered; other bytes pass unchanged.
std::string LowerExtension(const std::string& name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    // A dot before the last separator belongs to a directory name, as in "dir.d/readme", so such a
    // name has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// A linear scan that stops at the first equal entry. No entry's extension is empty, so a name
// without an extension gets null.
const MediaExtension* MediaExtensionOfName(const std::string& name)
{
    const std::string extension = LowerExtension(name);
    for (size_t i = 0; i < MEDIA_EXTENSION_COUNT; ++i)
        if (extension == MEDIA_EXTENSIONS[i].extension)
            return &MEDIA_EXTENSIONS[i];
    return nullptr;
}

MediaKind MediaKindOfName(const std::string& name)
{
    // Unknown extensions fall back to MEDIA_UNKNOWN, so callers need no null check.
    const MediaExtension* entry = MediaExtensionOfName(name);
    return entry ? entry->kind : MEDIA_UNKNOWN;
}

// Returns an empty vector for a kind with no entries, such as MEDIA_UNKNOWN.
std::vector<std::string> ExtensionsOfKind(MediaKind kind)
{
    std::vector<std::string> extensions;
    for (size_t i = 0; i < MEDIA_EXTENSION_COUNT; ++i)
        if (MEDIA_EXTENSIONS[i].kind == kind)
            extensions.push_back(std::string(".") + MEDIA_EXTENSIONS[i].extension);
    return extensions;
}

namespace {

// "a, b or c"; "a" alone.
std::string ListText(const std::vector<std::string>& items)
{
    std::string text;
    // The separator depends on position. With three items, index 0 gets nothing, index 1 gets ", "
    // and index 2 (the last) gets " or ", giving "a, b or c". Two items give "a or b", and none
    // give "".
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

}  // namespace

// Gives an empty text for a kind with no entries.
std::string ExtensionListText(MediaKind kind)
{
    return ListText(ExtensionsOfKind(kind));
}

std::string SoundKindsAcceptedText()
{
    std::vector<std::string> kinds;
    // No sound entry has SOUND_UNKNOWN, so the first sound always takes the push branch, and
    // kinds.back() below is never reached on an empty vector.
    SoundFormat last = SOUND_UNKNOWN;
    for (size_t i = 0; i < MEDIA_EXTENSION_COUNT; ++i) {
        const MediaExtension& entry = MEDIA_EXTENSIONS[i];
        if (entry.kind != MEDIA_SOUND)
            continue;
        const std::string extension = std::string(".") + entry.extension;
        // Only a run of neighbouring entries merges: a format whose entries were split in the
        // table would be listed twice.
        if (entry.sound == last) {
            // Inserting at size() - 1 puts the text just before the closing ")". For example,
            // "name (.aif)" becomes "name (.aif, .aiff)" and then "name (.aif, .aiff, .aifc)".
            kinds.back().insert(kinds.back().size() - 1, ", " + extension);
        } else {
            kinds.push_back(std::string(SoundFormatName(entry.sound)) + " (" + extension + ")");
            last = entry.sound;
        }
    }
    // Each group is one item, so the last format is joined by " or ".
    return ListText(kinds);
}
