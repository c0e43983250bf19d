/*
 * Checks and names the pictures and sounds of a slideshow. CollectFiles walks each source and
 * refuses one that is unlisted or empty. CheckOneFile reads each file's head, up to
 * SLIDESHOW_CHECK_HEAD bytes, and passes it to CheckOnePicture or CheckOneSound. The checked files
 * are then moved into one list per group. PlanSlideshow makes sure the media numbers fit, names
 * each file through NameSlideshowMedia with consecutive record indexes, pictures first, and writes
 * the data file from the installed names. CheckSlideshowFileHead gives the same per-file check to
 * a caller that already holds the head.
 */
#include "slideshow_plan.h"

#include <cstring>

#include "build_package.h"
#include "format/naming.h"
#include "explorer_view.h"
#include "picture_check.h"
#include "sound_check.h"

namespace {

// A file to check: its name, why it could not be read (empty when it
// could), and its first headSize bytes of fileSize.
struct FileToCheck {
    // The members are references, so a FileToCheck must not outlive the name and message it was
    // built from; each one here lives within a single call.
    const std::string& name;
    const std::string& unreadable;
    const uint8_t* head;
    size_t headSize;
    uint64_t fileSize;
};

bool CheckOnePicture(const FileToCheck& file, Failure* failure)
{
    // The name is judged before readability, so a file with an unrecognised extension is refused
    // as a request fault even when it could not be read.
    if (PictureFormatOfName(file.name) == PICTURE_UNKNOWN)
        return Fail(failure, FAULT_REQUEST,
                    file.name + ": not a picture the slideshow shows: its name must end in .bmp, .dib, .jpg, "
                                ".jpeg, .jpe, .png or .gif");
    if (!file.unreadable.empty())
        return Fail(failure, FAULT_FILE, file.unreadable);
    PictureCheck check = CheckPictureHead(file.head, file.headSize, file.fileSize);
    // When the head does not reveal the format, the message names the format the extension
    // implies.
    if (!check.problem.empty())
        return Fail(failure, FAULT_REQUEST,
                    file.name + ": cannot be decoded as a " +
                        PictureFormatName(check.format == PICTURE_UNKNOWN ? PictureFormatOfName(file.name)
                                                                          : check.format) +
                        " picture: " + check.problem);
    // The picture decoded but may still be larger than the saver shows.
    std::string tooLarge = PictureLimitProblem(check);
    return tooLarge.empty() || Fail(failure, FAULT_REQUEST, file.name + ": " + tooLarge);
}

bool CheckOneSound(const FileToCheck& file, Failure* failure)
{
    // Only a sound with a recognised extension is reported as unreadable here; any other sound
    // goes on to CheckSoundHead.
    if (SoundFormatOfName(file.name) != SOUND_UNKNOWN && !file.unreadable.empty())
        return Fail(failure, FAULT_FILE, file.unreadable);
    SoundCheck check = CheckSoundHead(file.name, file.head, file.headSize, file.fileSize);
    return check.problem.empty() ||
           Fail(failure, FAULT_REQUEST,
                file.name + ": not a sound the slideshow plays: " + check.problem + "; it plays " SOUND_KINDS_ACCEPTED);
}

// Checks the file from its head, read here and let go: a folder of
// thousands of photos is never held in memory.
bool CheckOneFile(const NamedInput& file, bool picture, Failure* failure)
{
    // The head lives only for this call, so no more than one head is held at a time.
    std::vector<uint8_t> head;
    Failure unread;
    std::string unreadable = file.unreadable;
    // A file the listing already marked unreadable is not opened again; otherwise a failed read
    // supplies the message.
    if (unreadable.empty() && !ReadInputHead(file, SLIDESHOW_CHECK_HEAD, &head, &unread))
        unreadable = unread.message;
    FileToCheck checked = {file.name, unreadable, head.data(), head.size(), file.size};
    return picture ? CheckOnePicture(checked, failure) : CheckOneSound(checked, failure);
}

// Every file of the sources, each checked as a picture or a sound.
bool CollectFiles(std::vector<SlideshowSource>* sources, bool pictures, std::vector<NamedInput>* files,
                  Failure* failure)
{
    // The first failing source or file stops the collection; files moved out of earlier sources
    // stay in *files.
    for (SlideshowSource& source : *sources) {
        if (!source.unlisted.empty())
            return Fail(failure, FAULT_FILE, source.unlisted);
        if (source.files.empty())
            return Fail(failure, FAULT_REQUEST,
                        source.name + ": the folder holds no " + (pictures ? "picture" : "sound") +
                            " file (files Explorer does not show are skipped, and so are sub-folders)");
        // All of a source's files are checked before any is moved, so a refusal leaves that
        // source's files in place.
        for (const NamedInput& file : source.files)
            if (!CheckOneFile(file, pictures, failure))
                return false;
        for (NamedInput& file : source.files)
            files->push_back(std::move(file));
    }
    return true;
}

// The suffix a file gets: its extension in upper case, ASCII only, so the
// data file names each file exactly as the installer does, and short, so
// the name stays 8.3.
bool SuffixOf(const std::string& path, std::string* suffix, Failure* failure)
{
    *suffix = ShortMediaSuffix(path);
    // Control bytes and any byte of 0x7F or above, which includes every byte of a multi-byte UTF-8
    // character, are refused.
    for (unsigned char c : *suffix)
        if (c < 0x20 || c >= 0x7F)
            return Fail(failure, FAULT_REQUEST, path + ": its extension holds a character other than ASCII");
    return true;
}

}  // namespace

bool CheckSlideshowFileHead(const std::string& name, bool picture, const uint8_t* head, size_t headSize,
                            uint64_t fileSize, Failure* failure)
{
    // A file larger than a packaged file may be is treated as unreadable, with the too-large
    // message; a picture with an unknown extension is still refused by its name first.
    const std::string unreadable = fileSize > MAX_UNPACKED_SIZE ? TooLargeMessage(name, fileSize, MAX_UNPACKED_SIZE)
                                                                : std::string();
    FileToCheck file = {name, unreadable, head, headSize, fileSize};
    return picture ? CheckOnePicture(file, failure) : CheckOneSound(file, failure);
}

bool NameSlideshowMedia(const std::string& fileName, bool picture, uint32_t index, uint16_t mediaNumberBase,
                        MediaBytes* media, std::string* installedName, Failure* failure)
{
    // The marker and origin are set before any refusal, so on failure *media holds them already.
    media->kindMarker = picture ? PICTURE_KIND_MARKER : SOUND_KIND_MARKER;
    media->origin = (picture ? "--pictures " : "--sounds ") + fileName;
    if (!SuffixOf(fileName, &media->suffix, failure))
        return false;
    PackageRecord record = {};
    // The suffix field is padded with spaces, and the length check below comes before memcpy so
    // that the copy stays inside the field.
    std::memset(record.nameSuffix, ' ', SUFFIX_FIELD_SIZE);
    if (media->suffix.size() > SUFFIX_FIELD_SIZE)
        return Fail(failure, FAULT_REQUEST, media->origin + ": its extension is longer than 15 characters");
    std::memcpy(record.nameSuffix, media->suffix.data(), media->suffix.size());
    record.kindMarker = media->kindMarker;
    char name[PATH_BUFFER_SIZE];
    // The generated name must also be accepted as a playlist name.
    if (!MediaFileName(index, &record, mediaNumberBase, name, sizeof name) || !IsPlaylistName(name))
        return Fail(failure, FAULT_REQUEST, media->origin + ": its extension makes no usable file name");
    *installedName = name;
    return true;
}

bool PlanSlideshow(std::vector<SlideshowSource> pictureSources, std::vector<SlideshowSource> soundSources,
                   const SlideshowSettings& settings, uint16_t mediaNumberBase, std::vector<MediaBytes>* media,
                   std::string* data, Failure* failure)
{
    std::vector<NamedInput> files[2];
    if (!CollectFiles(&pictureSources, true, &files[0], failure) ||
        !CollectFiles(&soundSources, false, &files[1], failure))
        return false;
    // Computed in 64 bits: with a base of 10, 3 pictures and 2 sounds, last = 10 + 5 - 1 = 14.
    uint64_t last = static_cast<uint64_t>(mediaNumberBase) + files[0].size() + files[1].size() - 1;
    if (last > LAST_MEDIA_NUMBER)
        return Fail(failure, FAULT_REQUEST,
                    "build: " + std::to_string(files[0].size()) + " pictures and " + std::to_string(files[1].size()) +
                        " sounds numbered from " + std::to_string(mediaNumberBase) + " would reach " +
                        std::to_string(last) + "; media numbers end at " +
                        std::to_string(LAST_MEDIA_NUMBER) + " (fewer files, or a lower --media-base)");

    std::vector<std::string> names[2];
    // Indexes run on across the two groups, so the sounds are numbered after the pictures.
    uint32_t index = RECORD_FIRST_MEDIA;
    // If naming fails, *media keeps the records added before the failure.
    media->clear();
    for (int group = 0; group < 2; ++group) {
        for (NamedInput& file : files[group]) {
            MediaBytes m;
            std::string name;
            if (!NameSlideshowMedia(file.name, group == 0, index++, mediaNumberBase, &m, &name, failure))
                return false;
            names[group].push_back(name);
            // The input is moved into the record only after naming succeeds.
            m.file = std::move(file);
            media->push_back(std::move(m));
        }
    }
    *data = WritePlaylist(settings, names[0], names[1]);
    return true;
}
