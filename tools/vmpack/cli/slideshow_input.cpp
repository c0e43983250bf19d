#include "slideshow_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "format/naming.h"
#include "open_file.h"
#include "slideshow/explorer_view.h"
#include "file_attributes.h"
#include "output_files.h"
#include "path_names.h"

namespace {

// The folder's own path: "." for a bare name, as the stub may be given.
std::string FolderOf(const std::string& path)
{
    std::string folder = FolderOfPath(path);
    return folder.empty() ? "." : folder;
}

// Paths are UTF-8 on every system this tool builds for.
std::filesystem::path FileSystemPath(const std::string& path)
{
    return std::filesystem::u8path(path);
}

// Whether folder is one of the paths given (the same folder, however it
// was written), so that its files are taken in their own turn.
bool IsGivenOnItsOwn(const std::string& folder, const std::vector<std::string>& paths)
{
    FileIdentity identity;
    if (!FileIdentityOf(folder, &identity))
        return false;
    for (const std::string& path : paths) {
        FileIdentity given;
        if (FileIdentityOf(path, &given) && given.device == identity.device && given.file == identity.file)
            return true;
    }
    return false;
}

// Each argument's files, read for their check (a file that cannot be read
// carries why, reported in turn), with what its listing skipped. A
// sub-folder given on its own as well is not reported as left out.
std::vector<SlideshowSource> GatherSources(const std::vector<std::string>& paths, const SlideshowLister& list)
{
    std::vector<SlideshowSource> sources;
    for (const std::string& path : paths) {
        SlideshowSource source;
        source.name = path;
        FolderListing listing;
        Failure failure;
        if (!list(path, &listing, &failure))
            source.unlisted = failure.message;
        for (const std::string& folder : listing.subFolders)
            if (!IsGivenOnItsOwn(folder, paths))
                source.skipped.push_back({folder, SKIPPED_SUB_FOLDER, "", false});
        for (const std::string& file : listing.hiddenFiles)
            source.skipped.push_back({file, SKIPPED_HIDDEN, "", false});
        for (const std::string& file : listing.files)
            source.files.push_back(GatherFile(file));
        sources.push_back(std::move(source));
    }
    return sources;
}

// A file given twice (by two arguments, or a folder and a file in it) is
// packed once: the later one is left out, and said so.
void SkipRepeats(std::vector<SlideshowSource>* sources)
{
    std::vector<FileIdentity> seen;
    std::vector<std::string> seenPaths;
    for (SlideshowSource& source : *sources) {
        std::vector<NamedInput> kept;
        for (NamedInput& file : source.files) {
            FileIdentity identity;
            if (FileIdentityOf(file.name, &identity)) {
                size_t j = 0;
                while (j < seen.size() && !(seen[j].device == identity.device && seen[j].file == identity.file))
                    ++j;
                if (j < seen.size()) {
                    source.skipped.push_back({file.name, SKIPPED_REPEATED,
                                              "warning: " + file.name + " is the same file as " + seenPaths[j] +
                                                  "; it is packed once",
                                              false});
                    continue;
                }
                seen.push_back(identity);
                seenPaths.push_back(file.name);
            }
            kept.push_back(std::move(file));
        }
        source.files = std::move(kept);
    }
}

}  // namespace

bool IsSlideshowBuild(const BuildOptions& options)
{
    return !options.picturePaths.empty();
}

bool CountsInputsWhenListed(const BuildOptions& options)
{
    return IsSlideshowBuild(options) && options.fit.width == 0;
}

bool ListSlideshowFiles(const std::string& path, FolderListing* listing, Failure* failure)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(FileSystemPath(path), error);
    if (error)
        return Fail(failure, FAULT_FILE, path + ": " + error.message());
    if (!fs::is_directory(status)) {
        listing->files.push_back(path);
        return true;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator entry(FileSystemPath(path), error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().u8string();
        std::error_code ignored;
        if (entry->is_directory(ignored)) {
            if (name[0] != '.')
                listing->subFolders.push_back(JoinPath(path, name));
        } else if (IsNameExplorerHides(name) || IsHiddenOrSystemFile(JoinPath(path, name))) {
            listing->hiddenFiles.push_back(JoinPath(path, name));
        } else if (entry->is_regular_file(ignored)) {
            names.push_back(name);
        }
    }
    if (error)
        return Fail(failure, FAULT_FILE, path + ": " + error.message());
    SortNaturally(&names);
    for (const std::string& name : names)
        listing->files.push_back(JoinPath(path, name));
    SortNaturally(&listing->subFolders);
    SortNaturally(&listing->hiddenFiles);
    return true;
}

bool PrepareSlideshow(BuildOptions* options, SlideshowLeftOut* leftOut, Failure* failure, const SlideshowLister& list)
{
    const char* clash = !options->screenSaverPath.empty() ? "--saver" : !options->dataPath.empty() ? "--data"
                      : !options->media.empty() ? "--media" : nullptr;
    if (clash != nullptr)
        return Fail(failure, FAULT_REQUEST,
                    std::string("build: ") + clash + " cannot be given with --pictures: a slideshow packs its own "
                                                     "saver and data file, and takes its sounds from --sounds");
    if (options->stubPath.empty())
        return true;  // the caller reports the missing --stub
    std::string beside = FolderOf(options->stubPath);
    options->screenSaverPath = JoinPath(beside, SLIDESHOW_SAVER_FILE_NAME);
    std::error_code missing;
    if (!std::filesystem::is_regular_file(FileSystemPath(options->screenSaverPath), missing))
        return Fail(failure, FAULT_FILE,
                    options->screenSaverPath + ": the slideshow screen saver is not beside the stub " +
                        options->stubPath + " (scripts/build.sh builds both into build/win)");
    if (options->uninstallerPath.empty())
        options->uninstallerPath = JoinPath(beside, STUB_UNINSTALLER_FILE_NAME);

    // Every picture and sound is read for its check: first their sizes as
    // listed, with the programs', must fit in an installer (a file given
    // twice counts twice).
    std::vector<SlideshowSource> pictures = GatherSources(options->picturePaths, list);
    std::vector<SlideshowSource> sounds = GatherSources(options->soundPaths, list);
    if (CountsInputsWhenListed(*options) &&
        !CheckInputsFit(*options, GatherBuildRequest(*options), SizeOfSourceFiles(pictures) + SizeOfSourceFiles(sounds),
                        failure))
        return false;

    SkipRepeats(&pictures);
    SkipRepeats(&sounds);
    SlideshowPlanOptions plan;
    plan.skipUnusable = options->skipUnusable;
    plan.fit = options->fit;
    return PlanSlideshowLeavingOut(std::move(pictures), std::move(sounds), options->slideshow, plan,
                                   options->mediaNumberBase, leftOut, &options->plannedMedia,
                                   &options->generatedData, failure);
}
