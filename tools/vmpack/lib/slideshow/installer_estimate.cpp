// The sizes an author sees before building a slideshow.
#include "slideshow/installer_estimate.h"

#include "format/constants.h"
#include "media/media_kinds.h"
#include "slideshow/slideshow_plan.h"

namespace {

// The shares of their size that packed programs and uncompressed media
// usually keep, and what the manifest and the installer's own resources
// add besides the records.
const double PROGRAM_SHARE = 0.52;
const double UNCOMPRESSED_MEDIA_SHARE = 0.55;
const double MANIFEST_AND_RESOURCES = 4096;

// Uncompressed kinds (bitmaps, WAV) shrink well; the others hardly at all.
bool KeepsLittle(const std::string& suffix)
{
    const MediaExtension* kind = MediaExtensionOfName("x" + suffix);
    return kind != nullptr && (kind->picture == PICTURE_BMP || kind->sound == SOUND_WAV);
}

}  // namespace

InstallerEstimate EstimateSlideshowInstaller(const std::vector<PlannedFile>& pictures,
                                             const std::vector<PlannedFile>& sounds,
                                             const SlideshowSettings& settings, uint16_t mediaNumberBase,
                                             const SlideshowPrograms& programs)
{
    const std::vector<PlannedFile>* groups[2] = {&pictures, &sounds};
    std::vector<std::string> fileNames[2];
    for (int group = 0; group < 2; ++group)
        for (const PlannedFile& file : *groups[group])
            fileNames[group].push_back(file.name);
    SlideshowNames names;
    Failure refused;  // the build says why
    NameSlideshowFiles(fileNames, nullptr, mediaNumberBase, &names, &refused);

    InstallerEstimate estimate;
    estimate.installedSize = programs.saver + programs.uninstaller;
    estimate.installerSize =
        static_cast<double>(programs.stub) + PROGRAM_SHARE * static_cast<double>(estimate.installedSize) +
        MANIFEST_AND_RESOURCES;
    size_t at = 0;
    for (int group = 0; group < 2; ++group)
        for (const PlannedFile& file : *groups[group]) {
            estimate.installedSize += file.size;
            const double share = KeepsLittle(names.media[at++].suffix) ? UNCOMPRESSED_MEDIA_SHARE : 1.0;
            estimate.installerSize += share * static_cast<double>(file.size) + RECORD_SIZE;
        }
    estimate.installed[0] = names.installed[0];
    estimate.installed[1] = names.installed[1];
    estimate.installedSize += WritePlaylist(settings, names.installed[0], names.installed[1], names.titles).size();
    return estimate;
}
