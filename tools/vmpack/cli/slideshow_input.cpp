#include "slideshow_input.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "format/naming.h"
#include "open_file.h"
#include "package_view.h"
#include "path_names.h"
#include "picture_check.h"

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

bool CheckOnePicture(const std::string& path, Failure* failure)
{
    if (PictureFormatOfName(path) == PICTURE_UNKNOWN)
        return Fail(failure, FAULT_REQUEST,
                    path + ": not a picture the slideshow shows: its name must end in .bmp, .dib, .jpg, .jpeg, "
                           ".jpe, .png or .gif");
    std::vector<uint8_t> bytes;
    std::string error;
    uint64_t size = 0;
    if (!ReadWholeFile(path, &bytes, &error, MAX_UNPACKED_SIZE, &size))
        return Fail(failure, size > MAX_UNPACKED_SIZE ? FAULT_REQUEST : FAULT_FILE, error);
    PictureCheck check = CheckPicture(bytes.data(), bytes.size());
    if (!check.problem.empty())
        return Fail(failure, FAULT_REQUEST,
                    path + ": cannot be decoded as a " +
                        PictureFormatName(check.format == PICTURE_UNKNOWN ? PictureFormatOfName(path)
                                                                          : check.format) +
                        " picture: " + check.problem);
    return true;
}

// Every file named by the arguments, each checked when it is a picture.
bool CollectFiles(const std::vector<std::string>& paths, bool pictures, std::vector<std::string>* files,
                  Failure* failure)
{
    for (const std::string& path : paths) {
        std::vector<std::string> found;
        if (!ListSlideshowFiles(path, &found, failure))
            return false;
        if (found.empty())
            return Fail(failure, FAULT_REQUEST,
                        path + ": the folder holds no " + (pictures ? "picture" : "sound") +
                            " file (names that start with \".\" are skipped)");
        for (const std::string& file : found)
            if (pictures && !CheckOnePicture(file, failure))
                return false;
        files->insert(files->end(), found.begin(), found.end());
    }
    return true;
}

// The suffix a file gets: its extension in upper case, ASCII only, so the
// data file names each file exactly as the installer does.
bool SuffixOf(const std::string& path, std::string* suffix, Failure* failure)
{
    *suffix = DefaultMediaSuffix(path);
    for (unsigned char c : *suffix)
        if (c < 0x20 || c >= 0x7F)
            return Fail(failure, FAULT_REQUEST, path + ": its extension holds a character other than ASCII");
    return true;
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

    std::vector<std::string> pictures, sounds;
    if (!CollectFiles(options->picturePaths, true, &pictures, failure) ||
        !CollectFiles(options->soundPaths, false, &sounds, failure))
        return false;
    uint64_t last = static_cast<uint64_t>(options->mediaNumberBase) + pictures.size() + sounds.size() - 1;
    if (last > SLIDESHOW_LAST_MEDIA_NUMBER)
        return Fail(failure, FAULT_REQUEST,
                    "build: " + std::to_string(pictures.size()) + " pictures and " + std::to_string(sounds.size()) +
                        " sounds numbered from " + std::to_string(options->mediaNumberBase) + " would reach " +
                        std::to_string(last) + "; media numbers end at " +
                        std::to_string(SLIDESHOW_LAST_MEDIA_NUMBER) + " (fewer files, or a lower --media-base)");

    std::vector<std::string> names[2];
    uint32_t index = RECORD_FIRST_MEDIA;
    for (int group = 0; group < 2; ++group) {
        const std::vector<std::string>& files = group == 0 ? pictures : sounds;
        for (const std::string& file : files) {
            MediaInput media;
            media.path = file;
            media.kindMarker = group == 0 ? PICTURE_KIND_MARKER : SOUND_KIND_MARKER;
            media.origin = (group == 0 ? "--pictures " : "--sounds ") + file;
            if (!SuffixOf(file, &media.suffix, failure))
                return false;
            PackageRecord record = {};
            std::memset(record.nameSuffix, ' ', SUFFIX_FIELD_SIZE);
            if (media.suffix.size() > SUFFIX_FIELD_SIZE)
                return Fail(failure, FAULT_REQUEST, media.origin + ": its extension is longer than 15 characters");
            std::memcpy(record.nameSuffix, media.suffix.data(), media.suffix.size());
            record.kindMarker = media.kindMarker;
            char name[PATH_BUFFER_SIZE];
            if (!MediaFileName(index++, &record, options->mediaNumberBase, name, sizeof name) ||
                !IsPlaylistName(name))
                return Fail(failure, FAULT_REQUEST, media.origin + ": its extension makes no usable file name");
            names[group].push_back(name);
            options->media.push_back(media);
        }
    }
    options->generatedData = WritePlaylist(options->slideshow, names[0], names[1]);
    return true;
}
