// Why a file given for a slideshow is left out, grouped as the author acts
// on it: one group a reason, with a caption in plain words that says what
// to do ("12 HEIC photos: Windows shows HEIC only with an extra codec; save
// them as JPEG"), then its files. The command line prints these groups,
// and the studio can show the same ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// In the order the groups are shown.
enum UnusableReason {
    // Files the slideshow cannot use: a build refuses them, or leaves them
    // out when asked to.
    UNUSABLE_HEIC,                // .heic .heif: Windows needs an extra codec
    UNUSABLE_WEBP,                // .webp: the same
    UNUSABLE_RAW,                 // a camera's raw file: not a finished picture
    UNUSABLE_OTHER_PICTURE_KIND,  // .avif .psd .svg ...: pictures of a kind not shown
    UNUSABLE_VIDEO,               // .mp4 .mov ...
    UNUSABLE_PHOTO_SETTINGS,      // .xmp .aae: an editor's notes beside a photo
    UNUSABLE_OTHER_SOUND_KIND,    // .ogg .flac .m4a ...: Windows needs an extra codec
    UNUSABLE_NOT_A_PICTURE,       // any other file among the pictures
    UNUSABLE_NOT_A_SOUND,         // any other file among the sounds
    UNUSABLE_EMPTY,               // 0 bytes
    UNUSABLE_MISNAMED,            // a sound under another kind's extension
    UNUSABLE_DAMAGED,             // its structure does not hold together
    UNUSABLE_TOO_LARGE,           // more pixels than the saver shows, or 2 GiB or more
    UNUSABLE_UNREADABLE,          // the system would not let it be read
    // Left out without refusing the build, and said so.
    SKIPPED_SUB_FOLDER,           // folders are not searched below the one given
    SKIPPED_HIDDEN,               // files Explorer does not show
    SKIPPED_REPEATED,             // a file already taken
    UNUSABLE_REASON_COUNT
};

struct UnusableFile {
    std::string name;     // as given, or as the folder listing names it
    UnusableReason reason = UNUSABLE_DAMAGED;
    std::string message;  // the one-line refusal of this file alone ("a.png: cannot be decoded ...")
    bool unread = false;  // the file could not be read, or is too large to be: the system's fault, not the request's
};

// True for the reasons that keep a build from going on unless such files
// are left out (all but the SKIPPED_ ones).
bool RefusesBuild(UnusableReason reason);

// How many of the files keep a build from going on.
size_t CountRefusing(const std::vector<UnusableFile>& files);

// The group a file of a kind the slideshow does not take falls in, from
// its name's extension (any case); picture: it was given as a picture.
UnusableReason ReasonOfUnknownKind(const std::string& name, bool picture);

// The caption of a group of count files: "1 HEIC photo: ... save it as
// JPEG", "12 HEIC photos: ... save them as JPEG"; the count is grouped by
// thousands ("1,234").
std::string UnusableCaption(UnusableReason reason, size_t count);

// One group for each reason present, in the order of UnusableReason: its
// caption, then one line for each of its first `shown` files (the file's
// message where the reason differs from file to file, as for a damaged
// file, its name otherwise), and how many more there are.
struct UnusableGroup {
    UnusableReason reason = UNUSABLE_DAMAGED;
    std::string caption;
    std::vector<std::string> files;
    size_t more = 0;  // files past the first `shown`
};
std::vector<UnusableGroup> GroupUnusable(const std::vector<UnusableFile>& files, size_t shown);

// "and 1,234 more", the line that ends a group cut short.
std::string MoreLine(size_t more);

// "1,234": counts shown to the author are grouped by thousands.
std::string GroupedNumber(size_t n);
