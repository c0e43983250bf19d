// A slideshow build's media and data file, from the pictures and sounds
// themselves: every picture and sound as a media record
//   pictures  marker 'P', installed as FILE<number><.EXT>; the installer
//             shows them through the imaging component, so it does not ask
//             MCI whether it can play them
//   sounds    marker '_' (juk_), installed as JUK_<number><.EXT>
// pictures first, then sounds, in the order given, and the data file that
// names them in that order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "request/build_request.h"
#include "format/playlist.h"
#include "package/package_limits.h"
#include "slideshow/unusable_files.h"

// One --pictures or --sounds argument: a folder's files (or one file), in
// showing order (a folder as Explorer shows it, explorer_view.h).
struct SlideshowSource {
    std::string name;                // as the author gave it
    std::string unlisted;            // not empty: why it could not be listed (a FAULT_FILE message)
    std::vector<NamedInput> files;   // sounds need only their names here
    std::vector<UnusableFile> skipped;  // what the listing left out (SKIPPED_ reasons: sub-folders, hidden files)
};

// How much of a picture or sound is read to check it: a file up to this
// size gets the whole check, a larger one the check of its head (the rest
// is checked when the build reads it). The command line and the studio
// check every file so.
const uint32_t SLIDESHOW_CHECK_HEAD = 8u << 20;

// Refuses (status 1) an empty source, a file that is not a picture it can
// decode, a picture larger than the saver shows (format/picture_limits.h),
// a sound of no kind the saver plays (sound_check.h), and more files than
// the media numbering allows; an unlisted source or an unreadable file is
// FAULT_FILE. Long extensions are shortened so names stay 8.3. Each file is
// checked from its head (SLIDESHOW_CHECK_HEAD), opened and closed in turn.
// Fills *media (the inputs moved from the sources) and *data, the data file.
bool PlanSlideshow(std::vector<SlideshowSource> pictures, std::vector<SlideshowSource> sounds,
                   const SlideshowSettings& settings, uint16_t mediaNumberBase, std::vector<MediaBytes>* media,
                   std::string* data, Failure* failure);

// What a plan is asked to do besides checking: leave out the files that
// cannot be used instead of refusing them, and the box pictures are
// shrunk to fit.
struct SlideshowPlanOptions {
    bool skipUnusable = false;
    FitBox fit;                       // 0 x 0: no picture is shrunk
};

// What a plan left out: every file that cannot be used (one group each,
// unusable_files.h), with what the sources skipped, and whether the plan
// was refused for them.
struct SlideshowLeftOut {
    std::vector<UnusableFile> files;
    bool refused = false;
};

// PlanSlideshow that finds every file that cannot be used before it
// refuses: leftOut->files gets them. With options.skipUnusable the plan
// leaves them out instead and goes on with the rest, unless no picture is
// left. A failure for unusable files names the one file, or how many
// there are and the first; status 2 when one could not be read.
bool PlanSlideshowLeavingOut(std::vector<SlideshowSource> pictures, std::vector<SlideshowSource> sounds,
                             const SlideshowSettings& settings, const SlideshowPlanOptions& options,
                             uint16_t mediaNumberBase, SlideshowLeftOut* leftOut, std::vector<MediaBytes>* media,
                             std::string* data, Failure* failure);

// The same plan a file at a time, for a front end that must get back to
// its own loop between files (as StartBuild does for the build):
// StartSlideshowPlan, then CheckNextSlideshowFile until *more is false,
// then FinishSlideshowPlan. leftOut must outlive the planning. The media
// it fills are the checked inputs themselves, for the build request.
struct SlideshowPlanning {
    std::vector<SlideshowSource> sources[2];  // pictures, then sounds
    SlideshowPlanOptions options;
    SlideshowLeftOut* leftOut = nullptr;
    std::vector<NamedInput> files[2];         // the usable ones so far
    std::vector<PhotoConversion> conversions[2];
    int group = 0;        // where the next check is
    size_t source = 0;
    size_t file = 0;
    bool entered = false;  // the source's own refusals are past
};
void StartSlideshowPlan(std::vector<SlideshowSource> pictures, std::vector<SlideshowSource> sounds,
                        const SlideshowPlanOptions& options, SlideshowLeftOut* leftOut, SlideshowPlanning* planning);
bool CheckNextSlideshowFile(SlideshowPlanning* planning, bool* more, Failure* failure);
bool FinishSlideshowPlan(SlideshowPlanning* planning, const SlideshowSettings& settings, uint16_t mediaNumberBase,
                         std::vector<MediaBytes>* media, std::string* data, Failure* failure);

// The data file a plan wrote, as the build request's data input.
NamedInput SlideshowDataInput(const std::string& data);

// What the sources' files come to as they were found (a file that could
// not be found, or is larger than a packaged file may be, counts nothing:
// it is refused on its own), for the check that they fit in an installer
// before any is read.
uint64_t SizeOfSourceFiles(const std::vector<SlideshowSource>& sources);

// The check PlanSlideshow gives one picture or sound, from the first
// headSize bytes of a file of fileSize: a file larger than a packaged file
// can be is refused by its size (FAULT_FILE, the message reading it gives),
// a head that holds the whole file gets the whole check, and a larger file
// is checked as far as its head goes (picture_check.h, sound_check.h), the
// rest when the build reads it. The studio checks a dropped file so.
bool CheckSlideshowFileHead(const std::string& name, bool picture, const uint8_t* head, size_t headSize,
                            uint64_t fileSize, Failure* failure);

// The same check as a reason group (unusable_files.h): true when the file
// can be used; otherwise *unusable holds its group and the message
// CheckSlideshowFileHead gives. The command line reports every unusable
// file so, grouped; the studio can too.
bool ClassifySlideshowFileHead(const std::string& name, bool picture, const uint8_t* head, size_t headSize,
                               uint64_t fileSize, UnusableFile* unusable);

// The media record a slideshow file becomes at record index: its suffix,
// kind marker and origin in *media, and its installed name
// (FILE0004.JPG, JUK_0009.WAV). Refuses an extension no installed name can
// carry. PlanSlideshow names every file through it; the studio shows the
// names before it builds.
bool NameSlideshowMedia(const std::string& fileName, bool picture, uint32_t index, uint16_t mediaNumberBase,
                        MediaBytes* media, std::string* installedName, Failure* failure);

// The name a caption shows for a picture given by its UTF-8 path, in the
// data file's Windows-1252; a character that has no form there, and a byte
// that is not UTF-8, becomes "?".
std::string SlideshowPictureTitle(const std::string& path);

// The plan's naming: files[0] the pictures and files[1] the sounds, by
// the names they were given, numbered as records from RECORD_FIRST_MEDIA
// (a picture that conversions says is converted named as the JPEG it
// becomes; conversions may be null: none is). Each file gets its record's
// suffix and marker, its installed name, and each picture the title its
// caption shows. A file no installed name can be made for gets an empty
// name; the result is then false, with the first such refusal in
// *failure. FinishSlideshowPlan names its files so, and so does the
// studio's estimate before a build.
struct SlideshowNames {
    std::vector<MediaBytes> media;          // pictures, then sounds
    std::vector<std::string> installed[2];  // pictures, sounds
    std::vector<std::string> titles;        // beside installed[0]
};
bool NameSlideshowFiles(const std::vector<std::string> files[2], const std::vector<PhotoConversion>* conversions,
                        uint16_t mediaNumberBase, SlideshowNames* names, Failure* failure);
