// The media-kind table: each extension's kind whatever its case, names it
// does not know, the checks' lookups agreeing with it, and the lists the
// messages and the studio are made from.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "slideshow/explorer_view.h"
#include "media/media_kinds.h"
#include "media/photo_conversion.h"
#include "media/picture_check.h"
#include "media/sound_check.h"
#include "slideshow/unusable_files.h"

// Each row gives one name's expected kind and, where it has them, its picture format, sound format
// or converted-photo kind; case is ignored, and a dot inside a directory, a trailing dot, a
// doubled extension or a non-ASCII extension gives MEDIA_UNKNOWN.
TEST(MediaKinds, KindOfEachNameWhateverItsCase)
{
    // A format column holds PICTURE_UNKNOWN, SOUND_UNKNOWN or PHOTO_OTHER whenever the row's kind
    // is not its own.
    struct Case {
        const char* name;
        MediaKind kind;
        PictureFormat picture;
        SoundFormat sound;
        PhotoKind photo;
    } cases[] = {
        {"a.bmp", MEDIA_PICTURE, PICTURE_BMP, SOUND_UNKNOWN, PHOTO_OTHER},
        {"b.DIB", MEDIA_PICTURE, PICTURE_BMP, SOUND_UNKNOWN, PHOTO_OTHER},
        {"c.JpEg", MEDIA_PICTURE, PICTURE_JPEG, SOUND_UNKNOWN, PHOTO_OTHER},
        {"d.jpe", MEDIA_PICTURE, PICTURE_JPEG, SOUND_UNKNOWN, PHOTO_OTHER},
        {"scan.TIF", MEDIA_PICTURE, PICTURE_TIFF, SOUND_UNKNOWN, PHOTO_OTHER},
        {"scan.tiff", MEDIA_PICTURE, PICTURE_TIFF, SOUND_UNKNOWN, PHOTO_OTHER},
        {"song.MiDi", MEDIA_SOUND, PICTURE_UNKNOWN, SOUND_MIDI, PHOTO_OTHER},
        {"song.AIFC", MEDIA_SOUND, PICTURE_UNKNOWN, SOUND_AIFF, PHOTO_OTHER},
        {"song.wma", MEDIA_SOUND, PICTURE_UNKNOWN, SOUND_WMA, PHOTO_OTHER},
        {"IMG_1.HEIC", MEDIA_CONVERTED_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_HEIF},
        {"p.hif", MEDIA_CONVERTED_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_HEIF},
        {"p.WebP", MEDIA_CONVERTED_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_WEBP},
        {"p.avif", MEDIA_CONVERTED_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_AVIF},
        {"e.CR2", MEDIA_RAW_PHOTO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"clip.MOV", MEDIA_VIDEO, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"a.xmp", MEDIA_PHOTO_SETTINGS, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"s.flac", MEDIA_OTHER_SOUND, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"i.psd", MEDIA_OTHER_PICTURE, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        // Sounds Windows plays that the slideshow does not take.
        {"chime.au", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"chime.snd", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"tune.rmi", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"photo.jpg.txt", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"photo", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"photo.", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"dir.jpg/photo", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"dir.jpg\\photo", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
        {"photo.j\xC3\xA9pg", MEDIA_UNKNOWN, PICTURE_UNKNOWN, SOUND_UNKNOWN, PHOTO_OTHER},
    };
    // All four lookups are checked on every row, and the streamed name marks which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(MediaKindOfName(c.name), c.kind) << c.name;
        // Each check's own lookup is the table's.
        EXPECT_EQ(PictureFormatOfName(c.name), c.picture) << c.name;
        EXPECT_EQ(SoundFormatOfName(c.name), c.sound) << c.name;
        EXPECT_EQ(ConvertedKindOfName(c.name), c.photo) << c.name;
    }
    // The extension comes back lower-cased, without its dot, and only from the last path part, so
    // "dir.x/photo" has none.
    EXPECT_EQ(LowerExtension("dir/Photo.JPEG"), "jpeg");
    EXPECT_EQ(LowerExtension("dir.x/photo"), "");
}

// Walks the whole extension table rather than sample names, so every row, including any added, is
// held to the same rules.
TEST(MediaKinds, EachExtensionOnceInLowerCaseAndWithItsFormat)
{
    // The second member of insert's result is false when the extension was already met.
    std::set<std::string> seen;
    for (size_t i = 0; i < MEDIA_EXTENSION_COUNT; ++i) {
        const MediaExtension& e = MEDIA_EXTENSIONS[i];
        const std::string extension = e.extension;
        EXPECT_TRUE(seen.insert(extension).second) << extension << " is in the table twice";
        for (char c : extension)
            EXPECT_FALSE(c >= 'A' && c <= 'Z') << extension;
        // Comparing the two bools makes format and kind imply each other: a row with PICTURE_JPEG
        // must be MEDIA_PICTURE, and a MEDIA_PICTURE row must name a picture format.
        EXPECT_EQ(e.picture != PICTURE_UNKNOWN, e.kind == MEDIA_PICTURE) << extension;
        EXPECT_EQ(e.sound != SOUND_UNKNOWN, e.kind == MEDIA_SOUND) << extension;
        EXPECT_EQ(e.photo != PHOTO_OTHER, e.kind == MEDIA_CONVERTED_PHOTO) << extension;
        // A picture or sound the saver is given keeps an 8.3 name.
        if (e.kind == MEDIA_PICTURE || e.kind == MEDIA_SOUND) {
            // Extensions such as jpeg, tiff and midi are longer than three letters, yet their
            // short suffix must still fit in four characters.
            EXPECT_LE(ShortMediaSuffix("x." + extension).size(), 4u) << extension;
        }
    }
}

// The texts follow the table's order, with commas between items and "or" before the last; the
// sound text names each format with its extensions in brackets.
TEST(MediaKinds, ListsTheMessagesAndTheStudioShow)
{
    EXPECT_EQ(ExtensionListText(MEDIA_PICTURE), ".bmp, .dib, .jpg, .jpeg, .jpe, .png, .gif, .tif or .tiff");
    EXPECT_EQ(ExtensionListText(MEDIA_CONVERTED_PHOTO), ".heic, .heif, .hif, .webp or .avif");
    EXPECT_EQ(SoundKindsAcceptedText(),
              "WAV (.wav), MP3 (.mp3), MIDI (.mid, .midi), WMA (.wma) or AIFF (.aif, .aiff, .aifc)");
    // A misnamed sound is told the first extension of its format.
    EXPECT_EQ(SoundExtension(SOUND_MIDI), ".mid");
    // AIFF has .aif, .aiff and .aifc, and the first is chosen; an unknown format gives an empty
    // string.
    EXPECT_EQ(SoundExtension(SOUND_AIFF), ".aif");
    EXPECT_EQ(SoundExtension(SOUND_UNKNOWN), "");
    // This list keeps the dots and the table's order.
    EXPECT_EQ(ExtensionsOfKind(MEDIA_SOUND), (std::vector<std::string>{".wav", ".mp3", ".mid", ".midi", ".wma",
                                                                        ".aif", ".aiff", ".aifc"}));
}

// The flag says whether a picture was wanted: for chime.au it picks not-a-picture or not-a-sound,
// and an accepted sound offered as a picture, or an accepted picture offered as a sound, gets the
// same two reasons; HEIC, WebP, raw, video and photo settings get their own reason, while avif and
// svg fall under other picture kinds.
TEST(MediaKinds, ReasonOfAKindNotUsed)
{
    struct Case {
        const char* name;
        bool picture;
        UnusableReason reason;
    } cases[] = {
        {"IMG_1.HEIC", true, UNUSABLE_HEIC},  {"p.webp", false, UNUSABLE_WEBP},
        {"p.avif", true, UNUSABLE_OTHER_PICTURE_KIND}, {"e.nef", true, UNUSABLE_RAW},
        {"i.svg", false, UNUSABLE_OTHER_PICTURE_KIND}, {"clip.mpe", true, UNUSABLE_VIDEO},
        {"a.aae", true, UNUSABLE_PHOTO_SETTINGS},     {"s.OGG", true, UNUSABLE_OTHER_SOUND_KIND},
        {"chime.au", true, UNUSABLE_NOT_A_PICTURE},   {"chime.au", false, UNUSABLE_NOT_A_SOUND},
        {"a.wav", true, UNUSABLE_NOT_A_PICTURE},      {"a.jpg", false, UNUSABLE_NOT_A_SOUND},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReasonOfUnknownKind(c.name, c.picture), c.reason) << c.name;
}
