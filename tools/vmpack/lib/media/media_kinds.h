// The one table of the media kinds a slideshow knows by a file name's
// extension: the pictures the saver shows, the sounds it plays, the photos
// a build makes into JPEGs, and the kinds known only to say why a file is
// not used (raw photos, videos, other pictures and sounds, photo editors'
// settings). Every check, message, installed suffix and front end takes
// its extensions from here.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum PictureFormat { PICTURE_UNKNOWN, PICTURE_BMP, PICTURE_JPEG, PICTURE_PNG, PICTURE_GIF, PICTURE_TIFF };

enum SoundFormat { SOUND_UNKNOWN, SOUND_WAV, SOUND_MP3, SOUND_MIDI, SOUND_WMA, SOUND_AIFF };

enum PhotoKind { PHOTO_OTHER, PHOTO_JPEG, PHOTO_HEIF, PHOTO_WEBP, PHOTO_AVIF };

enum MediaKind {
    MEDIA_UNKNOWN,
    MEDIA_PICTURE,          // shown as it is: picture says its format
    MEDIA_SOUND,            // played as it is: sound says its format
    MEDIA_CONVERTED_PHOTO,  // made a JPEG where photo conversion is built: photo says its kind
    MEDIA_RAW_PHOTO,
    MEDIA_OTHER_PICTURE,
    MEDIA_VIDEO,
    MEDIA_PHOTO_SETTINGS,   // a photo editor's side file (.xmp)
    MEDIA_OTHER_SOUND,
};

struct MediaExtension {
    const char* extension;  // lower case, without the dot
    MediaKind kind;
    PictureFormat picture;
    SoundFormat sound;
    PhotoKind photo;
    // The suffix a long extension is installed under so every media file
    // keeps an 8.3 name (".JPG" for .jpeg); null where the extension
    // itself is used.
    const char* installedSuffix;
};

// Every extension the table knows, each once; the pictures, sounds and
// converted photos in the order the messages list them.
extern const MediaExtension MEDIA_EXTENSIONS[];
extern const size_t MEDIA_EXTENSION_COUNT;

// A file name's extension after its last dot, in lower case (ASCII
// letters only), without the dot; "" when the name (after its last / or
// \) has none.
std::string LowerExtension(const std::string& name);

// The table's entry for a file name's extension (any case), or null.
const MediaExtension* MediaExtensionOfName(const std::string& name);

// MEDIA_UNKNOWN for a name whose extension the table does not hold.
MediaKind MediaKindOfName(const std::string& name);

// The extensions of one kind, lower case, each with its dot, in the
// table's order: {".bmp", ".dib", ...}.
std::vector<std::string> ExtensionsOfKind(MediaKind kind);

// The extensions of one kind as the messages list them:
// ".bmp, .dib, ..., .tif or .tiff".
std::string ExtensionListText(MediaKind kind);

// The sounds the slideshow plays, by format, as the messages list them:
// "WAV (.wav), MP3 (.mp3), ... or AIFF (.aif, .aiff, .aifc)".
std::string SoundKindsAcceptedText();
