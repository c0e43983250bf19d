#include "slideshow/slideshow_plan.h"

#include <cstring>

#include "package/build_package.h"
#include "format/exif_orientation.h"
#include "format/naming.h"
#include "slideshow/explorer_view.h"
#include "media/photo_conversion.h"
#include "media/picture_check.h"
#include "media/sound_check.h"
#include "text/text_1252.h"

namespace {

// A file to check: its name, why it could not be read (empty when it
// could), and its first headSize bytes of fileSize.
struct FileToCheck {
    const std::string& name;
    const std::string& unreadable;
    const uint8_t* head;
    size_t headSize;
    uint64_t fileSize;
    FitBox fit;                     // the box pictures are shrunk to fit
    PhotoConversion* conversion;    // out, may be null: whether the build makes it a JPEG
    bool decodes = false;           // a photo the build converts is decoded now (the head is the whole file)
};

// Sets *unusable and returns false: the file cannot be used, for that
// reason, said so.
bool Unusable(const FileToCheck& file, UnusableReason reason, const std::string& message, UnusableFile* unusable)
{
    unusable->name = file.name;
    unusable->reason = reason;
    unusable->message = message;
    return false;
}

// A HEIC, WebP or AVIF photo, checked from its headers; the build makes
// it a JPEG.
bool ClassifyConvertedPhoto(const FileToCheck& file, PhotoKind kind, UnusableFile* unusable)
{
    unusable->unread = !file.unreadable.empty();
    if (file.fileSize > MAX_CONVERTED_FILE)
        return Unusable(file, UNUSABLE_TOO_LARGE,
                        TooLargeMessage(file.name, file.fileSize, MAX_CONVERTED_FILE), unusable);
    if (!file.unreadable.empty())
        return Unusable(file, UNUSABLE_UNREADABLE, file.unreadable, unusable);
    if (file.fileSize == 0)
        return Unusable(file, UNUSABLE_EMPTY, file.name + ": is empty", unusable);
    PhotoHeader header = ReadPhotoHeader(file.head, file.headSize);
    if (header.kind != kind && header.problem.empty())
        header.problem = std::string("it holds no ") + PhotoKindName(kind) + " picture";
    if (!header.problem.empty())
        return Unusable(file, header.tooLarge ? UNUSABLE_TOO_LARGE : UNUSABLE_DAMAGED,
                        file.name + ": cannot be converted from " + PhotoKindName(kind) + ": " + header.problem,
                        unusable);
    std::string problem;
    if (file.decodes && file.headSize == file.fileSize && !PhotoDecodes(file.head, file.headSize, &problem))
        return Unusable(file, UNUSABLE_DAMAGED,
                        file.name + ": cannot be converted from " + PhotoKindName(kind) + ": " + problem, unusable);
    if (file.conversion) {
        file.conversion->convert = true;
        file.conversion->fit = file.fit;
    }
    return true;
}

// A JPEG larger than the box once upright is shrunk by the build; one
// whose file is larger than the decoder takes cannot be, so it cannot be
// used in a build that fits pictures to a box.
bool ShrinkWhenLarger(const FileToCheck& file, const PictureCheck& check, UnusableFile* unusable)
{
    if (file.conversion == nullptr || !PhotoConversionBuilt() || check.format != PICTURE_JPEG || !check.sizeKnown)
        return true;
    const bool swaps = OrientationSwapsSides(JpegOrientation(file.head, file.headSize));
    if (!ExceedsBox(swaps ? check.height : check.width, swaps ? check.width : check.height, file.fit))
        return true;
    if (file.fileSize > MAX_CONVERTED_FILE)
        return Unusable(file, UNUSABLE_TOO_LARGE,
                        file.name + ": is " + std::to_string(file.fileSize) + " bytes; --fit shrinks photos of at most " +
                            std::to_string(MAX_CONVERTED_FILE) + " bytes: save it smaller, or build without --fit",
                        unusable);
    std::string problem;
    if (file.decodes && file.headSize == file.fileSize && !PhotoDecodes(file.head, file.headSize, &problem))
        return Unusable(file, UNUSABLE_DAMAGED, file.name + ": cannot be decoded as a JPEG picture: " + problem,
                        unusable);
    file.conversion->convert = true;
    file.conversion->fit = file.fit;
    return true;
}

bool ClassifyPicture(const FileToCheck& file, UnusableFile* unusable)
{
    const PhotoKind converted = PhotoConversionBuilt() ? ConvertedKindOfName(file.name) : PHOTO_OTHER;
    if (converted != PHOTO_OTHER)
        return ClassifyConvertedPhoto(file, converted, unusable);
    if (PictureFormatOfName(file.name) == PICTURE_UNKNOWN)
        return Unusable(file, ReasonOfUnknownKind(file.name, true),
                        file.name + ": not a picture the slideshow shows: its name must end in " +
                            ExtensionListText(MEDIA_PICTURE) +
                            (PhotoConversionBuilt() ? " (or " + ExtensionListText(MEDIA_CONVERTED_PHOTO) + ", made JPEG)"
                                                    : std::string()),
                        unusable);
    unusable->unread = !file.unreadable.empty();
    if (file.fileSize > MAX_UNPACKED_SIZE)
        return Unusable(file, UNUSABLE_TOO_LARGE, file.unreadable, unusable);
    if (!file.unreadable.empty())
        return Unusable(file, UNUSABLE_UNREADABLE, file.unreadable, unusable);
    if (file.fileSize == 0)
        return Unusable(file, UNUSABLE_EMPTY, file.name + ": is empty", unusable);
    PictureCheck check = CheckPictureHead(file.head, file.headSize, file.fileSize);
    if (!check.problem.empty())
        return Unusable(file, UNUSABLE_DAMAGED,
                        file.name + ": cannot be decoded as a " +
                            PictureFormatName(check.format == PICTURE_UNKNOWN ? PictureFormatOfName(file.name)
                                                                              : check.format) +
                            " picture: " + check.problem,
                        unusable);
    std::string tooLarge = PictureLimitProblem(check);
    if (!tooLarge.empty())
        return Unusable(file, UNUSABLE_TOO_LARGE, file.name + ": " + tooLarge, unusable);
    // A JPEG checked only as far as its head is checked to its end as the
    // build reads it.
    if (file.conversion && check.format == PICTURE_JPEG && file.headSize < file.fileSize)
        file.conversion->jpegEndFrom = check.imageDataAt != 0 ? check.imageDataAt : file.headSize;
    return ShrinkWhenLarger(file, check, unusable);
}

bool ClassifySound(const FileToCheck& file, UnusableFile* unusable)
{
    const bool named = SoundFormatOfName(file.name) != SOUND_UNKNOWN;
    unusable->unread = named && !file.unreadable.empty();
    if (named && file.fileSize > MAX_UNPACKED_SIZE)
        return Unusable(file, UNUSABLE_TOO_LARGE, file.unreadable, unusable);
    if (named && !file.unreadable.empty())
        return Unusable(file, UNUSABLE_UNREADABLE, file.unreadable, unusable);
    if (named && file.fileSize == 0)
        return Unusable(file, UNUSABLE_EMPTY, file.name + ": is empty", unusable);
    SoundCheck check = CheckSoundHead(file.name, file.head, file.headSize, file.fileSize);
    if (check.problem.empty())
        return true;
    UnusableReason reason = !named ? ReasonOfUnknownKind(file.name, false)
                          : check.misnamed ? UNUSABLE_MISNAMED : UNUSABLE_DAMAGED;
    // A misnamed sound's message says how to name it.
    return Unusable(file, reason,
                    check.misnamed ? file.name + ": " + check.problem
                                   : file.name + ": not a sound the slideshow plays: " + check.problem +
                                         "; it plays " + SoundKindsAcceptedText(),
                    unusable);
}

bool Classify(const FileToCheck& file, bool picture, UnusableFile* unusable)
{
    return picture ? ClassifyPicture(file, unusable) : ClassifySound(file, unusable);
}

// The refusal of one file alone: a file that could not be read is the
// system's fault (status 2), any other the request's.
bool CheckOne(const FileToCheck& file, bool picture, Failure* failure)
{
    UnusableFile unusable;
    return Classify(file, picture, &unusable) ||
           Fail(failure, unusable.unread ? FAULT_FILE : FAULT_REQUEST, unusable.message);
}

// Checks the file from its head, read here and let go: a folder of
// thousands of photos is never held in memory. A photo the build converts
// is read whole (at most MAX_CONVERTED_FILE), as its decoder needs its
// headers and they may lie anywhere in the file; so is a JPEG the build
// may shrink when the plan decodes what the build converts (decodes).
bool ClassifyOneFile(const NamedInput& file, bool picture, FitBox fit, bool decodes, PhotoConversion* conversion,
                     UnusableFile* unusable)
{
    std::vector<uint8_t> head;
    Failure unread;
    std::string unreadable = file.unreadable;
    size_t headLimit = SLIDESHOW_CHECK_HEAD;
    const bool converted = picture && PhotoConversionBuilt() && ConvertedKindOfName(file.name) != PHOTO_OTHER;
    const bool shrunk = picture && decodes && PhotoConversionBuilt() && fit.width != 0 &&
                        PictureFormatOfName(file.name) == PICTURE_JPEG;
    if ((converted || shrunk) && file.size <= MAX_CONVERTED_FILE && file.size > headLimit)
        headLimit = static_cast<size_t>(file.size);
    if (unreadable.empty() && !ReadInputHead(file, headLimit, &head, &unread))
        unreadable = unread.message;
    FileToCheck checked = {file.name, unreadable, head.data(), head.size(), file.size, fit, conversion, decodes};
    return Classify(checked, picture, unusable);
}

// A source's own refusals, and what it skipped, before its files are
// checked.
bool EnterSource(const SlideshowSource& source, bool pictures, std::vector<UnusableFile>* leftOut, Failure* failure)
{
    if (!source.unlisted.empty())
        return Fail(failure, FAULT_FILE, source.unlisted);
    bool repeats = false;
    for (const UnusableFile& skipped : source.skipped)
        repeats = repeats || skipped.reason == SKIPPED_REPEATED;
    if (source.files.empty() && !repeats)
        return Fail(failure, FAULT_REQUEST,
                    source.name + ": the folder holds no " + (pictures ? "picture" : "sound") +
                        " file (files Explorer does not show are skipped, and so are sub-folders)");
    leftOut->insert(leftOut->end(), source.skipped.begin(), source.skipped.end());
    return true;
}

// The refusal of the files that cannot be used: one file's own message,
// or how many there are and the first; status 2 when one could not be
// read.
bool RefuseUnusable(const std::vector<UnusableFile>& leftOut, Failure* failure)
{
    size_t count = 0;
    const UnusableFile* first = nullptr;
    bool unread = false;
    for (const UnusableFile& file : leftOut) {
        if (!RefusesBuild(file.reason))
            continue;
        ++count;
        unread = unread || file.unread;
        if (first == nullptr)
            first = &file;
    }
    if (count == 0)
        return true;
    return Fail(failure, unread ? FAULT_FILE : FAULT_REQUEST,
                count == 1 ? first->message
                           : std::to_string(count) + " files cannot be used, the first: " + first->message);
}

// The suffix a file gets: its extension in upper case, ASCII only, so the
// data file names each file exactly as the installer does, and short, so
// the name stays 8.3.
bool SuffixOf(const std::string& path, std::string* suffix, Failure* failure)
{
    *suffix = ShortMediaSuffix(path);
    for (unsigned char c : *suffix)
        if (c < 0x20 || c >= 0x7F)
            return Fail(failure, FAULT_REQUEST, path + ": its extension holds a character other than ASCII");
    return true;
}

// The name with its extension made .jpg, for the suffix of the JPEG a
// converted picture becomes.
std::string WithJpegExtension(const std::string& name)
{
    size_t slash = name.find_last_of("/\\");
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return name + ".jpg";
    return name.substr(0, dot) + ".jpg";
}

}  // namespace

bool CheckSlideshowFileHead(const std::string& name, bool picture, const uint8_t* head, size_t headSize,
                            uint64_t fileSize, Failure* failure)
{
    const std::string unreadable = fileSize > MAX_UNPACKED_SIZE ? TooLargeMessage(name, fileSize, MAX_UNPACKED_SIZE)
                                                                : std::string();
    FileToCheck file = {name, unreadable, head, headSize, fileSize, FitBox(), nullptr, false};
    return CheckOne(file, picture, failure);
}

bool ClassifySlideshowFileHead(const std::string& name, bool picture, const uint8_t* head, size_t headSize,
                               uint64_t fileSize, UnusableFile* unusable)
{
    const std::string unreadable = fileSize > MAX_UNPACKED_SIZE ? TooLargeMessage(name, fileSize, MAX_UNPACKED_SIZE)
                                                                : std::string();
    FileToCheck file = {name, unreadable, head, headSize, fileSize, FitBox(), nullptr, false};
    return Classify(file, picture, unusable);
}

bool NameSlideshowMedia(const std::string& fileName, bool picture, uint32_t index, uint16_t mediaNumberBase,
                        MediaBytes* media, std::string* installedName, Failure* failure)
{
    media->kindMarker = picture ? PICTURE_KIND_MARKER : SOUND_KIND_MARKER;
    media->origin = (picture ? "--pictures " : "--sounds ") + fileName;
    if (!SuffixOf(fileName, &media->suffix, failure))
        return false;
    PackageRecord record = {};
    std::memset(record.nameSuffix, ' ', SUFFIX_FIELD_SIZE);
    if (media->suffix.size() > SUFFIX_FIELD_SIZE)
        return Fail(failure, FAULT_REQUEST, media->origin + ": its extension is longer than 15 characters");
    std::memcpy(record.nameSuffix, media->suffix.data(), media->suffix.size());
    record.kindMarker = media->kindMarker;
    char name[PATH_BUFFER_SIZE];
    if (!MediaFileName(index, &record, mediaNumberBase, name, sizeof name) || !IsPlaylistName(name))
        return Fail(failure, FAULT_REQUEST, media->origin + ": its extension makes no usable file name");
    *installedName = name;
    return true;
}

std::string SlideshowPictureTitle(const std::string& path)
{
    return CaptionTitle(Utf8ToWindows1252Replacing(path));
}

bool PlanSlideshow(std::vector<SlideshowSource> pictureSources, std::vector<SlideshowSource> soundSources,
                   const SlideshowSettings& settings, uint16_t mediaNumberBase, std::vector<MediaBytes>* media,
                   std::string* data, Failure* failure)
{
    SlideshowLeftOut leftOut;
    return PlanSlideshowLeavingOut(std::move(pictureSources), std::move(soundSources), settings,
                                   SlideshowPlanOptions(), mediaNumberBase, &leftOut, media, data, failure);
}

void StartSlideshowPlan(std::vector<SlideshowSource> pictureSources, std::vector<SlideshowSource> soundSources,
                        const SlideshowPlanOptions& options, SlideshowLeftOut* leftOut, SlideshowPlanning* planning)
{
    *planning = SlideshowPlanning();
    planning->sources[0] = std::move(pictureSources);
    planning->sources[1] = std::move(soundSources);
    planning->options = options;
    planning->leftOut = leftOut;
    leftOut->files.clear();
    leftOut->refused = false;
}

bool CheckNextSlideshowFile(SlideshowPlanning* p, bool* more, Failure* failure)
{
    *more = false;
    while (p->group < 2) {
        std::vector<SlideshowSource>& sources = p->sources[p->group];
        if (p->source == sources.size()) {
            p->group++;
            p->source = 0;
            continue;
        }
        SlideshowSource& source = sources[p->source];
        const bool pictures = p->group == 0;
        if (!p->entered) {
            if (!EnterSource(source, pictures, &p->leftOut->files, failure))
                return false;
            p->entered = true;
            p->file = 0;
        }
        if (p->file == source.files.size()) {
            p->source++;
            p->entered = false;
            continue;
        }
        // Checked from its head, read here and let go: a folder of
        // thousands of photos is never held in memory.
        NamedInput& file = source.files[p->file++];
        UnusableFile unusable;
        PhotoConversion conversion;
        // Leaving out what cannot be used, the plan decodes each photo the
        // build converts, so one damaged past its head is left out too.
        if (ClassifyOneFile(file, pictures, pictures ? p->options.fit : FitBox(), p->options.skipUnusable,
                            &conversion, &unusable)) {
            p->files[p->group].push_back(std::move(file));
            p->conversions[p->group].push_back(conversion);
        } else
            p->leftOut->files.push_back(std::move(unusable));
        *more = true;
        return true;
    }
    return true;
}

bool PlanSlideshowLeavingOut(std::vector<SlideshowSource> pictureSources, std::vector<SlideshowSource> soundSources,
                             const SlideshowSettings& settings, const SlideshowPlanOptions& options,
                             uint16_t mediaNumberBase, SlideshowLeftOut* leftOut, std::vector<MediaBytes>* media,
                             std::string* data, Failure* failure)
{
    SlideshowPlanning planning;
    StartSlideshowPlan(std::move(pictureSources), std::move(soundSources), options, leftOut, &planning);
    for (bool more = true; more;)
        if (!CheckNextSlideshowFile(&planning, &more, failure))
            return false;
    return FinishSlideshowPlan(&planning, settings, mediaNumberBase, media, data, failure);
}

bool FinishSlideshowPlan(SlideshowPlanning* planning, const SlideshowSettings& settings, uint16_t mediaNumberBase,
                         std::vector<MediaBytes>* media, std::string* data, Failure* failure)
{
    SlideshowLeftOut* leftOut = planning->leftOut;
    std::vector<NamedInput>* files = planning->files;
    const std::vector<PhotoConversion>* conversions = planning->conversions;
    if (!planning->options.skipUnusable && !RefuseUnusable(leftOut->files, failure)) {
        leftOut->refused = true;
        return false;
    }
    if (files[0].empty())
        return Fail(failure, FAULT_REQUEST,
                    "build: no picture is left to show once the files that cannot be used are left out");
    uint64_t last = static_cast<uint64_t>(mediaNumberBase) + files[0].size() + files[1].size() - 1;
    if (last > LAST_MEDIA_NUMBER)
        return Fail(failure, FAULT_REQUEST,
                    "build: " + std::to_string(files[0].size()) + " pictures and " + std::to_string(files[1].size()) +
                        " sounds numbered from " + std::to_string(mediaNumberBase) + " would reach " +
                        std::to_string(last) + "; media numbers end at " +
                        std::to_string(LAST_MEDIA_NUMBER) + " (fewer files, or a lower --media-base)");

    std::vector<std::string> fileNames[2];
    for (int group = 0; group < 2; ++group)
        for (const NamedInput& file : files[group])
            fileNames[group].push_back(file.name);
    SlideshowNames names;
    if (!NameSlideshowFiles(fileNames, conversions, mediaNumberBase, &names, failure))
        return false;
    media->clear();
    size_t at = 0;
    for (int group = 0; group < 2; ++group) {
        for (size_t i = 0; i < files[group].size(); ++i) {
            NamedInput& file = files[group][i];
            MediaBytes& m = names.media[at++];
            m.origin = (group == 0 ? "--pictures " : "--sounds ") + file.name;
            m.conversion = conversions[group][i];
            m.file = std::move(file);
            media->push_back(std::move(m));
        }
    }
    *data = WritePlaylist(settings, names.installed[0], names.installed[1], names.titles);
    return true;
}

bool NameSlideshowFiles(const std::vector<std::string> files[2], const std::vector<PhotoConversion>* conversions,
                        uint16_t mediaNumberBase, SlideshowNames* names, Failure* failure)
{
    *names = SlideshowNames();
    bool named = true;
    uint32_t index = RECORD_FIRST_MEDIA;
    for (int group = 0; group < 2; ++group) {
        for (size_t i = 0; i < files[group].size(); ++i) {
            const std::string& file = files[group][i];
            MediaBytes m;
            std::string name;
            Failure refused;
            // A converted picture installs as the JPEG it becomes.
            const bool converts = conversions != nullptr && conversions[group][i].convert;
            if (!NameSlideshowMedia(converts ? WithJpegExtension(file) : file, group == 0, index++, mediaNumberBase,
                                    &m, &name, &refused)) {
                if (named && failure != nullptr)
                    *failure = refused;
                named = false;
                name.clear();
            }
            names->media.push_back(std::move(m));
            names->installed[group].push_back(name);
            if (group == 0)
                names->titles.push_back(SlideshowPictureTitle(file));
        }
    }
    return named;
}

NamedInput SlideshowDataInput(const std::string& data)
{
    return MemoryInput("(slideshow playlist written by vmpack)", std::vector<uint8_t>(data.begin(), data.end()));
}

uint64_t SizeOfSourceFiles(const std::vector<SlideshowSource>& sources)
{
    uint64_t total = 0;
    for (const SlideshowSource& source : sources)
        for (const NamedInput& file : source.files)
            if (file.unreadable.empty())
                total += file.size;
    return total;
}
