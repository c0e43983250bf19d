// The studio's view of the toolkit core: what the page's worker calls.
// Every check, message, build and reading is the library's own; this file
// only moves bytes and results between JavaScript values and its structs.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "build_package.h"
#include "common/fit_rect.h"
#include "explorer_view.h"
#include "format/naming.h"
#include "format/playlist.h"
#include "js_byte_source.h"
#include "package_limits.h"
#include "package_listing.h"
#include "package_records.h"
#include "package_view.h"
#include "slideshow_plan.h"
#include "text_1252.h"
#include "unusable_files.h"

using emscripten::val;

namespace {

std::vector<uint8_t> BytesOf(const val& array)
{
    return emscripten::convertJSArrayToNumberVector<uint8_t>(array);
}

// A copy the page may keep after the core's memory grows or is reused.
val Uint8ArrayOf(const uint8_t* bytes, size_t size)
{
    return val::global("Uint8Array").new_(emscripten::typed_memory_view(size, bytes));
}

val Strings(const std::vector<std::string>& lines)
{
    val array = val::array();
    for (const std::string& line : lines)
        array.call<void>("push", line);
    return array;
}

const char* KindName(FaultKind kind)
{
    switch (kind) {
    case FAULT_REQUEST:
        return "request";
    case FAULT_NO_MATCH:
        return "no match";
    case FAULT_FILE:
        return "file";
    case FAULT_DAMAGED:
        return "damaged";
    case FAULT_NO_PACKAGE:
        return "no package";
    }
    return "request";
}

val FailureOf(const Failure& failure)
{
    val result = val::object();
    result.set("ok", false);
    result.set("kind", std::string(KindName(failure.kind)));
    result.set("status", ExitStatusOf(failure.kind));
    result.set("message", failure.message);
    return result;
}

SlideshowSettings SettingsOf(const val& settings)
{
    SlideshowSettings s;
    s.seconds = settings["seconds"].as<uint32_t>();
    s.fade = settings["fade"].as<bool>();
    s.sound = settings["sound"].as<bool>();
    s.randomOrder = settings["random"].as<bool>();
    // The settings chosen among words, by the names the build file gives
    // them; one the page leaves out keeps its default.
    for (const char* key : {"portrait", "screens", "caption", "motion"})
        if (settings[key].isString())
            ParseChoice(key, settings[key].as<std::string>(), &s);
    return s;
}

// An input the worker reads a slice at a time as the build comes to it:
// {name, size, reader}, reader as MakeJsSliceSource takes it. Opened, it
// holds one window of the file; closed, nothing.
NamedInput SliceInputOf(const val& item)
{
    NamedInput input;
    input.name = item["name"].as<std::string>();
    input.size = static_cast<uint64_t>(item["size"].as<double>());
    val reader = item["reader"];
    input.open = [reader](OpenedInput* opened, std::string*) {
        std::shared_ptr<JsSliceSource> slices = std::make_shared<JsSliceSource>();
        opened->source = MakeJsSliceSource(slices.get(), reader);
        opened->close = [slices]() {};
        return true;
    };
    return input;
}

// Each dropped file is a source of its own, in the order the author set.
std::vector<SlideshowSource> SourcesOf(const val& files)
{
    std::vector<SlideshowSource> sources;
    const unsigned count = files["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        SlideshowSource source;
        source.files.push_back(SliceInputOf(files[i]));
        source.name = source.files.back().name;
        sources.push_back(std::move(source));
    }
    return sources;
}

// How much of a dropped picture or sound the page reads to check it: as
// much as the build reads of each (slideshow_plan.h).
const uint32_t MEDIA_CHECK_HEAD = SLIDESHOW_CHECK_HEAD;

// One dropped file, checked from its head as the build checks a picture or
// a sound, so a refusal shows with vmpack's own message, in vmpack's own
// group of files that cannot be used.
val CheckMediaHead(std::string name, val head, double fileSize, bool picture)
{
    std::vector<uint8_t> bytes = BytesOf(head);
    UnusableFile unusable;
    val result = val::object();
    if (ClassifySlideshowFileHead(name, picture, bytes.data(), bytes.size(), static_cast<uint64_t>(fileSize),
                                  &unusable)) {
        result.set("ok", true);
        return result;
    }
    result.set("ok", false);
    result.set("reason", static_cast<int>(unusable.reason));
    result.set("message", unusable.message);
    return result;
}

// A short name for each group, for the page's markup (data-reason).
const char* ReasonKey(UnusableReason reason)
{
    switch (reason) {
    case UNUSABLE_HEIC: return "heic";
    case UNUSABLE_WEBP: return "webp";
    case UNUSABLE_RAW: return "raw";
    case UNUSABLE_OTHER_PICTURE_KIND: return "other-picture";
    case UNUSABLE_VIDEO: return "video";
    case UNUSABLE_PHOTO_SETTINGS: return "photo-settings";
    case UNUSABLE_OTHER_SOUND_KIND: return "other-sound";
    case UNUSABLE_NOT_A_PICTURE: return "not-a-picture";
    case UNUSABLE_NOT_A_SOUND: return "not-a-sound";
    case UNUSABLE_EMPTY: return "empty";
    case UNUSABLE_MISNAMED: return "misnamed";
    case UNUSABLE_DAMAGED: return "damaged";
    case UNUSABLE_TOO_LARGE: return "too-large";
    case UNUSABLE_UNREADABLE: return "unreadable";
    case SKIPPED_SUB_FOLDER: return "subfolder";
    case SKIPPED_HIDDEN: return "hidden";
    case SKIPPED_REPEATED: return "repeated";
    case UNUSABLE_REASON_COUNT: break;
    }
    return "damaged";
}

// What was not added, [{name, reason, message}], grouped and worded as
// vmpack reports it: [{reason, key, caption, files, more}].
val GroupLeftOut(val files, unsigned shown)
{
    std::vector<UnusableFile> list;
    const unsigned count = files["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        UnusableFile file;
        file.name = files[i]["name"].as<std::string>();
        int reason = files[i]["reason"].as<int>();
        file.reason = reason >= 0 && reason < UNUSABLE_REASON_COUNT ? static_cast<UnusableReason>(reason)
                                                                     : UNUSABLE_DAMAGED;
        file.message = files[i]["message"].as<std::string>();
        list.push_back(std::move(file));
    }
    val groups = val::array();
    for (const UnusableGroup& group : GroupUnusable(list, shown)) {
        val g = val::object();
        g.set("reason", static_cast<int>(group.reason));
        g.set("key", std::string(ReasonKey(group.reason)));
        g.set("caption", group.caption);
        g.set("files", Strings(group.files));
        g.set("more", group.more ? MoreLine(group.more) : std::string());
        groups.call<void>("push", g);
    }
    return groups;
}

// The limits the page keeps to, the core's own.
val Limits()
{
    val limits = val::object();
    limits.set("mediaCheckHead", MEDIA_CHECK_HEAD);
    limits.set("maxMediaFiles", static_cast<uint32_t>(MAX_MEDIA_FILES));
    limits.set("maxFileSize", static_cast<uint32_t>(MAX_UNPACKED_SIZE));
    limits.set("maxBuildFileSize", static_cast<uint32_t>(MAX_BUILD_FILE_SIZE));
    limits.set("maxLicenceFileSize", static_cast<uint32_t>(MAX_LICENCE_FILE_SIZE));
    val skipped = val::object();  // the groups of files left out without a check
    skipped.set("subFolder", static_cast<int>(SKIPPED_SUB_FOLDER));
    skipped.set("hidden", static_cast<int>(SKIPPED_HIDDEN));
    skipped.set("repeated", static_cast<int>(SKIPPED_REPEATED));
    limits.set("skipped", skipped);
    return limits;
}

// The order a batch of dropped files is added in, as indexes into names:
// the order vmpack takes a folder's files in. Names vmpack skips in a
// folder are left out.
val FolderOrderOf(val names)
{
    std::vector<std::pair<std::string, unsigned>> kept;
    const unsigned count = names["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i) {
        std::string name = names[i].as<std::string>();
        std::string base = name.substr(name.find_last_of('/') + 1);
        if (!base.empty() && !IsNameExplorerHides(base))
            kept.push_back({name, i});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const std::pair<std::string, unsigned>& a,
                                                  const std::pair<std::string, unsigned>& b) {
        return NaturalLess(a.first, b.first);
    });
    val order = val::array();
    for (const auto& entry : kept)
        order.call<void>("push", entry.second);
    return order;
}

// The installed names, the data file's size and the sizes an author sees
// before building. The estimate takes the programs at about half their
// size and BMP and sound files at the share such files usually keep;
// JPEG, PNG and GIF are compressed already.
val SlideshowPlanOf(val plan)
{
    const uint16_t base = 1;
    std::vector<std::string> names[2];
    uint64_t installed = plan["saverSize"].as<double>() + plan["uninstallerSize"].as<double>();
    double estimate = plan["stubSize"].as<double>() + 0.52 * installed + 4096;
    val sizes = plan["sizes"];
    uint32_t index = RECORD_FIRST_MEDIA;
    unsigned position = 0;
    for (int group = 0; group < 2; ++group) {
        val files = plan[group == 0 ? "pictures" : "sounds"];
        const unsigned count = files["length"].as<unsigned>();
        for (unsigned i = 0; i < count; ++i, ++position) {
            MediaBytes media;
            std::string name;
            Failure refused;
            if (!NameSlideshowMedia(files[i].as<std::string>(), group == 0, index++, base, &media, &name, &refused))
                name.clear();  // the build says why
            names[group].push_back(name);
            double size = sizes[position].as<double>();
            installed += static_cast<uint64_t>(size);
            bool keepsLittle = media.suffix == ".BMP" || media.suffix == ".DIB" || media.suffix == ".WAV";
            estimate += (keepsLittle ? 0.55 : 1.0) * size + RECORD_SIZE;
        }
    }
    std::string data = WritePlaylist(SettingsOf(plan["settings"]), names[0], names[1]);
    installed += data.size();
    val result = val::object();
    result.set("pictures", Strings(names[0]));
    result.set("sounds", Strings(names[1]));
    result.set("installedSize", static_cast<double>(installed));
    result.set("estimate", estimate);
    return result;
}

// The installer goes to the page in parts, each a copy of the bytes
// written at one run of offsets: writes that follow on are gathered up to
// PART_SIZE, so the core holds at most one part of the installer. The
// manifest, written last at its place after the stub's part, is a part of
// its own.
const size_t PART_SIZE = 8u << 20;

struct PartWriter {
    val onPart = val::undefined();  // (offset, Uint8Array view of the core's memory): copies it
    uint64_t start = 0;
    std::vector<uint8_t> held;
};

void SendPart(PartWriter* parts, uint64_t offset, const uint8_t* bytes, size_t n)
{
    if (n != 0)
        parts->onPart(static_cast<double>(offset), val(emscripten::typed_memory_view(n, bytes)));
}

void FlushPart(PartWriter* parts)
{
    SendPart(parts, parts->start, parts->held.data(), parts->held.size());
    parts->held.clear();
}

bool WritePart(PartWriter* parts, uint64_t offset, const uint8_t* bytes, size_t n)
{
    if (!parts->held.empty() &&
        (offset != parts->start + parts->held.size() || parts->held.size() + n > PART_SIZE))
        FlushPart(parts);
    if (n >= PART_SIZE) {
        SendPart(parts, offset, bytes, n);
        return true;
    }
    if (parts->held.empty()) {
        parts->start = offset;
        parts->held.reserve(PART_SIZE);
    }
    parts->held.insert(parts->held.end(), bytes, bytes + n);
    return true;
}

// A slideshow installer, built as `vmpack build --pictures ... --sounds ...`
// builds it from the same files, order and settings. Every input is read
// through its reader when the build comes to it; the installer leaves
// through onPart. The worker takes the build a file at a time (each file
// checked, then each packed) and gets back to its own loop in between:
// the browser lets go of what a file's reads left behind only there, and
// thousands of photos' read buffers would otherwise pile up until the end.
struct SlideshowBuild {
    val progress = val::undefined();
    SlideshowSettings settings;
    SlideshowLeftOut leftOut;  // the plan refuses what cannot be used, as vmpack does
    SlideshowPlanning planning;
    BuildRequest build;
    BuildCallbacks callbacks;
    PartWriter parts;
    InstallerWriter writer;
    BuildSession session;
    bool packing = false;  // every file is checked and the plan made
};
std::unique_ptr<SlideshowBuild> g_build;

val MoreToBuild()
{
    val result = val::object();
    result.set("more", true);
    return result;
}

val BuildFailed(const Failure& failure)
{
    g_build.reset();
    return FailureOf(failure);
}

// Starts the build; continueSlideshowBuild takes it on while the answer
// has more set.
val StartSlideshowBuild(val request)
{
    g_build.reset(new SlideshowBuild());
    SlideshowBuild* b = g_build.get();
    b->build.stub = SliceInputOf(request["stub"]);
    b->build.saver = SliceInputOf(request["saver"]);
    b->build.uninstaller = SliceInputOf(request["uninstaller"]);
    b->build.name = request["name"].as<std::string>();
    b->build.nameOrigin = "Screen-saver name";
    b->build.outputName = b->build.name + "Setup.exe";
    if (!request["licenceName"].isNull() && !request["licenceName"].isUndefined())
        b->build.licence = MemoryInput(request["licenceName"].as<std::string>(), BytesOf(request["licence"]));
    b->settings = SettingsOf(request["settings"]);
    b->progress = request["progress"];
    b->callbacks.progress = [b](uint64_t done, uint64_t total, const std::string& label) {
        b->progress(static_cast<double>(done), static_cast<double>(total), label);
    };
    b->parts.onPart = request["onPart"];
    b->writer.write = [b](uint64_t offset, const uint8_t* bytes, size_t n, Failure*) {
        return WritePart(&b->parts, offset, bytes, n);
    };
    StartSlideshowPlan(SourcesOf(request["pictures"]), SourcesOf(request["sounds"]), SlideshowPlanOptions(),
                       &b->leftOut, &b->planning);
    return MoreToBuild();
}

// One more file of the build started: {more: true} while files are left,
// then the records built, or the failure.
val ContinueSlideshowBuild()
{
    Failure failure;
    if (!g_build)
        return BuildFailed(Failure{FAULT_REQUEST, "no build is in progress"});
    SlideshowBuild* b = g_build.get();
    bool more = false;
    if (!b->packing) {
        if (!CheckNextSlideshowFile(&b->planning, &more, &failure))
            return BuildFailed(failure);
        if (more)
            return MoreToBuild();
        std::string data;
        if (!FinishSlideshowPlan(&b->planning, b->settings, b->build.mediaNumberBase, &b->build.media, &data,
                                 &failure))
            return BuildFailed(failure);
        b->build.data = SlideshowDataInput(data);
        if (!StartBuild(b->build, b->writer, b->callbacks, &b->session, &failure))
            return BuildFailed(failure);
        b->packing = true;
        return MoreToBuild();
    }
    if (!PackNextRecord(&b->session, &more, &failure))
        return BuildFailed(failure);
    if (more)
        return MoreToBuild();
    std::vector<BuiltRecord> built;
    if (!FinishBuild(&b->session, &built, &failure))
        return BuildFailed(failure);
    FlushPart(&b->parts);
    g_build.reset();
    val records = val::array();
    for (const BuiltRecord& r : built) {
        val record = val::object();
        record.set("source", r.source);
        record.set("stored", r.storedSize);
        record.set("unpacked", r.unpackedSize);
        records.call<void>("push", record);
    }
    val result = val::object();
    result.set("ok", true);
    result.set("records", records);
    return result;
}

// The installer the worker has open: its slices, the view over them, and
// the name messages give it.
struct OpenedInstaller {
    JsSliceSource slices;
    PackageView view;
    std::string shownAs;
};
std::unique_ptr<OpenedInstaller> g_opened;

void CloseInstaller()
{
    g_opened.reset();
}

val ListingOf(const PackageListing& listing, const PackageView& view)
{
    val result = val::object();
    result.set("name", listing.name);
    result.set("licence", Windows1252ToUtf8(view.licence));
    result.set("licenceLength", listing.licenceLength);
    result.set("mediaBase", listing.mediaBase);
    result.set("manifestOffset", listing.manifestOffset);
    result.set("installedSize", static_cast<double>(listing.installedSize));  // exact below 2^53
    result.set("signed", listing.isSigned);
    if (listing.isSigned) {
        val signature = val::object();
        signature.set("offset", listing.signature.offset);
        signature.set("size", listing.signature.size);
        result.set("signature", signature);
    }
    val records = val::array();
    for (const ListedRecord& r : listing.records) {
        val record = val::object();
        record.set("index", r.index);
        record.set("offset", r.offset);
        record.set("stored", r.stored);
        record.set("size", r.size);
        record.set("compressed", r.compressed);
        record.set("name", r.name);
        record.set("folder", std::string(r.windowsFolder ? "windows" : "data"));
        record.set("kind", std::string(1, static_cast<char>(view.records[r.index].kindMarker)));
        records.call<void>("push", record);
    }
    result.set("records", records);
    result.set("playlist", Strings(listing.playlist));
    return result;
}

val OpenInstaller(val reader, std::string shownAs)
{
    CloseInstaller();
    std::unique_ptr<OpenedInstaller> opened(new OpenedInstaller);
    opened->shownAs = shownAs;
    ByteSource source = MakeJsSliceSource(&opened->slices, reader);
    Failure failure;
    PackageListing listing;
    if (!OpenPackage(source, shownAs, &opened->view, &failure))
        return FailureOf(failure);
    DescribePackage(opened->view, &listing);
    val result = val::object();
    result.set("ok", true);
    result.set("listing", ListingOf(listing, opened->view));
    g_opened = std::move(opened);
    return result;
}

unsigned OpenedRecordCount()
{
    return g_opened ? static_cast<unsigned>(g_opened->view.records.size()) : 0;
}

// Restores every record to nowhere; each outcome goes to checked as it
// comes. Returns the number of damaged records.
unsigned VerifyInstaller(val progress, val checked)
{
    if (!g_opened)
        return 0;
    const PackageView& view = g_opened->view;
    double total = view.summary.totalSize;
    return VerifyRecords(
        view,
        [&](uint64_t done, const std::string& name) { progress(static_cast<double>(done), total, name); },
        [&](const RecordCheck& check) {
            val outcome = val::object();
            outcome.set("index", check.index);
            outcome.set("name", check.name);
            outcome.set("sound", check.sound);
            outcome.set("detail", check.detail);
            if (!check.sound)
                outcome.set("message", DamagedRecordMessage(view, g_opened->shownAs, check.index, check.detail));
            checked(outcome);
        });
}

val ExtractOne(unsigned index, val progress)
{
    if (!g_opened || index >= g_opened->view.records.size())
        return FailureOf({FAULT_REQUEST, "no such record"});
    const PackageView& view = g_opened->view;
    double total = InstalledSize(&view.records[index]);
    std::vector<uint8_t> bytes;
    Failure failure;
    if (!ExtractRecord(view, g_opened->shownAs, index, &bytes, &failure,
                       [&](uint64_t done) { progress(static_cast<double>(done), total); }))
        return FailureOf(failure);
    val result = val::object();
    result.set("ok", true);
    result.set("name", RecordFileNameOf(view, index));
    result.set("bytes", Uint8ArrayOf(bytes.data(), bytes.size()));
    return result;
}

val FitPictureTo(int width, int height, int areaWidth, int areaHeight)
{
    Box box = FitPicture(width, height, {0, 0, areaWidth, areaHeight});
    val result = val::object();
    result.set("left", box.left);
    result.set("top", box.top);
    result.set("width", box.width);
    result.set("height", box.height);
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(studio_core)
{
    emscripten::function("checkMediaHead", &CheckMediaHead);
    emscripten::function("groupLeftOut", &GroupLeftOut);
    emscripten::function("limits", &Limits);
    emscripten::function("folderOrder", &FolderOrderOf);
    emscripten::function("slideshowPlan", &SlideshowPlanOf);
    emscripten::function("startSlideshowBuild", &StartSlideshowBuild);
    emscripten::function("continueSlideshowBuild", &ContinueSlideshowBuild);
    emscripten::function("openInstaller", &OpenInstaller);
    emscripten::function("closeInstaller", &CloseInstaller);
    emscripten::function("openedRecordCount", &OpenedRecordCount);
    emscripten::function("verifyInstaller", &VerifyInstaller);
    emscripten::function("extractRecord", &ExtractOne);
    emscripten::function("fitPicture", &FitPictureTo);
}
