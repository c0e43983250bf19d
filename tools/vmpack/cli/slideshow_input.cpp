#include "slideshow_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "format/naming.h"
#include "open_file.h"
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

// Each argument's files, pictures read for their check (a file that cannot
// be read carries why, reported in turn).
std::vector<SlideshowSource> GatherSources(const std::vector<std::string>& paths, bool pictures)
{
    std::vector<SlideshowSource> sources;
    for (const std::string& path : paths) {
        SlideshowSource source;
        source.name = path;
        std::vector<std::string> found;
        Failure failure;
        if (!ListSlideshowFiles(path, &found, &failure))
            source.unlisted = failure.message;
        for (const std::string& file : found) {
            NamedBytes named;
            named.name = file;
            source.files.push_back(pictures ? GatherFile(file) : named);
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace

bool IsSlideshowBuild(const BuildOptions& options)
{
    return !options.picturePaths.empty();
}

bool ListSlideshowFiles(const std::string& path, std::vector<std::string>* files, Failure* failure)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(FileSystemPath(path), error);
    if (error)
        return Fail(failure, FAULT_FILE, path + ": " + error.message());
    if (!fs::is_directory(status)) {
        files->push_back(path);
        return true;
    }
    std::vector<std::string> names;
    for (fs::directory_iterator entry(FileSystemPath(path), error), end; !error && entry != end;
         entry.increment(error)) {
        std::string name = entry->path().filename().u8string();
        std::error_code ignored;
        if (name[0] != '.' && entry->is_regular_file(ignored))
            names.push_back(JoinPath(path, name));
    }
    if (error)
        return Fail(failure, FAULT_FILE, path + ": " + error.message());
    std::sort(names.begin(), names.end());
    files->insert(files->end(), names.begin(), names.end());
    return true;
}

bool PrepareSlideshow(BuildOptions* options, Failure* failure)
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

    std::vector<MediaBytes> media;
    if (!PlanSlideshow(GatherSources(options->picturePaths, true), GatherSources(options->soundPaths, false),
                       options->slideshow, options->mediaNumberBase, &media, &options->generatedData, failure))
        return false;
    for (const MediaBytes& m : media)
        options->media.push_back({m.file.name, m.suffix, m.kindMarker, m.origin});
    return true;
}
