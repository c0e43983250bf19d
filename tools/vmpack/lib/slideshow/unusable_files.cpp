/*
 * Turns a list of files left out of a slideshow into captioned groups. ReasonOfUnknownKind maps a
 * file's extension, through the media extension table, to a reason. CAPTIONS holds a one-file and
 * a several-file caption for each reason, indexed by UnusableReason. GroupUnusable counts the
 * files of each reason, then for each reason present keeps up to `shown` lines and counts the
 * rest. RefusesBuild splits the reasons at SKIPPED_SUB_FOLDER, so the enum order is itself a rule:
 * every reason that refuses a build must come before the skipped ones.
 */
#include "slideshow/unusable_files.h"

#include "media/media_kinds.h"

// Puts a comma before each digit that has a multiple of three digits from it to the end, never
// before the first digit: "1234" becomes "1,234", and "123" stays as it is.
std::string GroupedNumber(size_t n)
{
    std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

namespace {

// The caption for exactly one file is "one"; any other count, 0 included, takes "many".
struct Caption {
    const char* one;   // after "1 "
    const char* many;  // after the count
};

// Each reason's caption, for one file and for several.
const Caption CAPTIONS[UNUSABLE_REASON_COUNT] = {
    {"HEIC photo: Windows shows HEIC only with an extra codec; save it as JPEG",
     "HEIC photos: Windows shows HEIC only with an extra codec; save them as JPEG"},
    {"WebP picture: Windows shows WebP only with an extra codec; save it as JPEG or PNG",
     "WebP pictures: Windows shows WebP only with an extra codec; save them as JPEG or PNG"},
    {"camera raw photo: the slideshow shows finished pictures only; export it as JPEG",
     "camera raw photos: the slideshow shows finished pictures only; export them as JPEG"},
    {"picture of a kind the slideshow does not show (it shows BMP, JPEG, PNG, GIF and TIFF): save it as JPEG "
     "or PNG",
     "pictures of kinds the slideshow does not show (it shows BMP, JPEG, PNG, GIF and TIFF): save them as JPEG "
     "or PNG"},
    {"video: the slideshow shows pictures and plays sounds, not videos; leave it out",
     "videos: the slideshow shows pictures and plays sounds, not videos; leave them out"},
    {"file of photo settings (.xmp, .aae) that holds no picture: leave it out",
     "files of photo settings (.xmp, .aae) that hold no picture: leave them out"},
    {"sound of a kind Windows plays only with an extra codec (OGG, FLAC, M4A, AAC, Opus): save it as MP3 or "
     "WAV",
     "sounds of kinds Windows plays only with an extra codec (OGG, FLAC, M4A, AAC, Opus): save them as MP3 or "
     "WAV"},
    {"file that is not a picture (the slideshow shows BMP, JPEG, PNG, GIF and TIFF): leave it out",
     "files that are not pictures (the slideshow shows BMP, JPEG, PNG, GIF and TIFF): leave them out"},
    {"file that is not a sound (the slideshow plays WAV, MP3, MIDI, WMA and AIFF): leave it out",
     "files that are not sounds (the slideshow plays WAV, MP3, MIDI, WMA and AIFF): leave them out"},
    {"empty file (0 bytes): copy it again from where it came, or leave it out",
     "empty files (0 bytes): copy them again from where they came, or leave them out"},
    {"sound whose name is not its kind's, so Windows would not play it: rename it as shown",
     "sounds whose names are not their kind's, so Windows would not play them: rename each as shown"},
    {"damaged file (cut short, or not what its name says): save it again",
     "damaged files (cut short, or not what their names say): save them again"},
    {"file too large for the slideshow (pictures of at most 32,768 pixels a side and 64 megapixels, files "
     "under 2 GiB): save it smaller",
     "files too large for the slideshow (pictures of at most 32,768 pixels a side and 64 megapixels, files "
     "under 2 GiB): save them smaller"},
    {"file that could not be read: check that it is there and that you may read it",
     "files that could not be read: check that they are there and that you may read them"},
    {"sub-folder was not opened: add it on its own to include its files",
     "sub-folders were not opened: add each on its own to include its files"},
    {"hidden or system file was skipped (Thumbs.db, desktop.ini, names that start with \".\")",
     "hidden or system files were skipped (Thumbs.db, desktop.ini, names that start with \".\")"},
    {"file given twice was skipped: it is packed once", "files given twice were skipped: each is packed once"},
};

// Reasons whose files differ one from another: each line says what is
// wrong with that file.
bool ShowsMessages(UnusableReason reason)
{
    // For these reasons the group shows the file's own message when it has one, and its name
    // otherwise.
    return reason == UNUSABLE_MISNAMED || reason == UNUSABLE_DAMAGED || reason == UNUSABLE_TOO_LARGE ||
           reason == UNUSABLE_UNREADABLE || reason == SKIPPED_REPEATED;
}

}  // namespace

// Relies on the enum order: a reason inserted after SKIPPED_SUB_FOLDER would not refuse a build,
// and UNUSABLE_REASON_COUNT does not refuse one either.
bool RefusesBuild(UnusableReason reason)
{
    return reason < SKIPPED_SUB_FOLDER;
}

size_t CountRefusing(const std::vector<UnusableFile>& files)
{
    size_t count = 0;
    for (const UnusableFile& file : files)
        count += RefusesBuild(file.reason) ? 1 : 0;
    return count;
}

UnusableReason ReasonOfUnknownKind(const std::string& name, bool picture)
{
    // A name whose extension is not in the table is treated as MEDIA_UNKNOWN.
    const MediaExtension* entry = MediaExtensionOfName(name);
    switch (entry ? entry->kind : MEDIA_UNKNOWN) {
    // A converted photo that is neither HEIF nor WebP falls under the general picture-kind group.
    case MEDIA_CONVERTED_PHOTO:
        return entry->photo == PHOTO_HEIF ? UNUSABLE_HEIC
             : entry->photo == PHOTO_WEBP ? UNUSABLE_WEBP
                                          : UNUSABLE_OTHER_PICTURE_KIND;
    case MEDIA_RAW_PHOTO: return UNUSABLE_RAW;
    case MEDIA_OTHER_PICTURE: return UNUSABLE_OTHER_PICTURE_KIND;
    case MEDIA_VIDEO: return UNUSABLE_VIDEO;
    case MEDIA_PHOTO_SETTINGS: return UNUSABLE_PHOTO_SETTINGS;
    case MEDIA_OTHER_SOUND: return UNUSABLE_OTHER_SOUND_KIND;
    // Kinds the slideshow does take, and unknown kinds, are judged by the role the file was given:
    // a .jpg given among the sounds becomes UNUSABLE_NOT_A_SOUND.
    case MEDIA_UNKNOWN:
    case MEDIA_PICTURE:
    case MEDIA_SOUND: break;
    }
    return picture ? UNUSABLE_NOT_A_PICTURE : UNUSABLE_NOT_A_SOUND;
}

std::string UnusableCaption(UnusableReason reason, size_t count)
{
    // An out-of-range reason is shown with the damaged-file caption, so the CAPTIONS index stays
    // in bounds.
    if (static_cast<unsigned>(reason) >= UNUSABLE_REASON_COUNT)
        reason = UNUSABLE_DAMAGED;
    // A count of 0 takes the plural: "0 HEIC photos: ...".
    return GroupedNumber(count) + " " + (count == 1 ? CAPTIONS[reason].one : CAPTIONS[reason].many);
}

std::string MoreLine(size_t more)
{
    return "and " + GroupedNumber(more) + " more";
}

std::vector<UnusableGroup> GroupUnusable(const std::vector<UnusableFile>& files, size_t shown)
{
    // Reasons out of range are not counted, and the loop below only visits reasons below the
    // count, so such files appear in no group.
    size_t counts[UNUSABLE_REASON_COUNT] = {};
    for (const UnusableFile& file : files)
        if (static_cast<unsigned>(file.reason) < UNUSABLE_REASON_COUNT)
            ++counts[file.reason];
    std::vector<UnusableGroup> groups;
    // Groups come out in enum order whatever the input order, while the files in a group keep
    // their input order.
    for (int r = 0; r < UNUSABLE_REASON_COUNT; ++r) {
        if (counts[r] == 0)
            continue;
        UnusableGroup group;
        group.reason = static_cast<UnusableReason>(r);
        group.caption = UnusableCaption(group.reason, counts[r]);
        // The whole list is scanned again for each reason present, so there are at most
        // UNUSABLE_REASON_COUNT passes.
        for (const UnusableFile& file : files) {
            if (file.reason != group.reason)
                continue;
            // With shown = 3 and five damaged files, the group lists three messages and more = 2.
            // With shown = 0, each group has only its caption and its count.
            if (group.files.size() < shown)
                group.files.push_back(ShowsMessages(group.reason) && !file.message.empty() ? file.message : file.name);
            else
                ++group.more;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}
