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

#include "package/build_package.h"
#include "common/backdrop.h"
#include "common/fit_rect.h"
#include "common/screen_layout.h"
#include "common/slide_layout.h"
#include "slideshow/explorer_view.h"
#include "format/byte_source.h"
#include "format/caption_parts.h"
#include "format/exif_date.h"
#include "format/exif_orientation.h"
#include "format/playlist.h"
#include "js_byte_source.h"
#include "media/media_kinds.h"
#include "package/package_limits.h"
#include "package/package_listing.h"
#include "package/package_records.h"
#include "package/package_view.h"
#include "request/build_file.h"
#include "request/build_settings.h"
#include "slideshow/installer_estimate.h"
#include "media/photo_conversion.h"
#include "slideshow/slideshow_plan.h"
#include "text/text_1252.h"
#include "slideshow/unusable_files.h"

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

// The settings chosen among words, by the names the build file gives
// them; one the page leaves out keeps its default.
void ReadChoices(const val& settings, SlideshowSettings* s)
{
    for (const char* key : SLIDESHOW_CHOICE_KEYS)
        if (settings[key].isString())
            ParseChoice(key, settings[key].as<std::string>(), s);
}

SlideshowSettings SettingsOf(const val& settings)
{
    SlideshowSettings s;
    s.seconds = settings["seconds"].as<uint32_t>();
    s.fade = settings["fade"].as<bool>();
    s.sound = settings["sound"].as<bool>();
    s.randomOrder = settings["random"].as<bool>();
    ReadChoices(settings, &s);
    return s;
}

// The page's settings as SettingsOf takes them.
val PageSettingsOf(const SlideshowSettings& s)
{
    val settings = val::object();
    settings.set("seconds", s.seconds);
    settings.set("fade", s.fade);
    settings.set("sound", s.sound);
    settings.set("random", s.randomOrder);
    for (const char* key : {"portrait", "screens", "caption", "motion"})
        settings.set(key, ChoiceWord(key, s));
    return settings;
}

// The settings table, for the page: [{key, section, flag, valueName, rule, default}].
val BuildSettingsTable()
{
    val table = val::array();
    for (const BuildSetting& s : BuildSettings()) {
        val row = val::object();
        row.set("key", std::string(s.key));
        row.set("section", std::string(SectionName(s.section)));
        row.set("flag", LongFlag(s));
        row.set("valueName", SettingValueName(s));
        row.set("rule", SettingRule(s));
        row.set("default", SettingDefault(s));
        table.call<void>("push", row);
    }
    return table;
}

// Every setting of a spec as the build file writes it, {key: [text...],
// media: [{file, suffix, kind}]}: what the page keeps of a project it
// opened and gives back when it saves it, so settings it shows no control
// for stay as they were.
val KeptSettingsOf(const BuildSpec& spec)
{
    val kept = val::object();
    for (const BuildSetting& s : BuildSettings())
        if (s.values != nullptr && s.section != SECTION_MEDIA)
            kept.set(s.key, Strings(s.values(spec)));
    val media = val::array();
    for (const MediaInput& m : spec.media) {
        val item = val::object();
        item.set("file", m.path);
        item.set("suffix", m.suffix);
        item.set("kind", std::string(MediaKindWord(m.kindMarker)));
        media.call<void>("push", item);
    }
    kept.set("media", media);
    return kept;
}

std::vector<std::string> StringsOf(const val& array)
{
    std::vector<std::string> strings;
    if (array.isUndefined() || array.isNull())
        return strings;
    const unsigned count = array["length"].as<unsigned>();
    for (unsigned i = 0; i < count; ++i)
        strings.push_back(array[i].as<std::string>());
    return strings;
}

// A project's build file read by the core, as vmpack build --from reads
// it: {ok, name, licence, pictures, sounds, settings, kept}, or the
// failure, naming the line as vmpack does.
val ReadBuildFileOf(val bytes, std::string shownName)
{
    std::vector<uint8_t> data = BytesOf(bytes);
    BuildSpec spec;
    Failure failure;
    if (!ReadBuildFile(data.data(), data.size(), shownName, nullptr, &spec, &failure))
        return FailureOf(failure);
    val result = val::object();
    result.set("ok", true);
    result.set("name", spec.name);
    result.set("licence", spec.licencePath);
    result.set("pictures", Strings(spec.picturePaths));
    result.set("sounds", Strings(spec.soundPaths));
    result.set("settings", PageSettingsOf(spec.slideshow));
    result.set("kept", KeptSettingsOf(spec));
    return result;
}

// The build file of a project the page saves: what it kept of the one it
// opened (if any), with the name, output, licence, pictures, sounds and
// the settings it shows put in. {ok, text} or the failure.
val WriteBuildFileOf(val project)
{
    BuildSpec spec;
    Failure failure;
    val kept = project["kept"];
    if (!kept.isUndefined() && !kept.isNull()) {
        for (const BuildSetting& s : BuildSettings()) {
            if (s.values == nullptr || s.section == SECTION_MEDIA || !kept.hasOwnProperty(s.key))
                continue;
            for (const std::string& value : StringsOf(kept[s.key]))
                if (!s.parse(value, &spec))
                    return FailureOf({FAULT_REQUEST, KeyRefusal(s, value)});
        }
        val media = kept["media"];
        const unsigned count = media.isUndefined() ? 0 : media["length"].as<unsigned>();
        for (unsigned i = 0; i < count; ++i) {
            spec.media.emplace_back();
            for (const char* key : {"file", "suffix", "kind"}) {
                const BuildSetting& s = *FindBuildSetting(SECTION_MEDIA, key);
                std::string value = media[i][key].as<std::string>();
                if (!s.parse(value, &spec))
                    return FailureOf({FAULT_REQUEST, KeyRefusal(s, value)});
            }
        }
    }
    spec.name = project["name"].as<std::string>();
    spec.outputPath = project["output"].as<std::string>();
    spec.licencePath = project["licence"].isString() ? project["licence"].as<std::string>() : std::string();
    spec.picturePaths = StringsOf(project["pictures"]);
    spec.soundPaths = StringsOf(project["sounds"]);
    spec.slideshow = SettingsOf(project["settings"]);
    std::string text;
    if (!WriteBuildFile(spec, &text, &failure))
        return FailureOf(failure);
    val result = val::object();
    result.set("ok", true);
    result.set("text", text);
    return result;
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

// The extensions the page takes as pictures and as sounds, from the
// core's media table: {pictures: [".bmp", ...], sounds: [".wav", ...]}.
// Photos a build converts are pictures where this core converts them.
val MediaKinds()
{
    std::vector<std::string> pictures = ExtensionsOfKind(MEDIA_PICTURE);
    if (PhotoConversionBuilt()) {
        const std::vector<std::string> photos = ExtensionsOfKind(MEDIA_CONVERTED_PHOTO);
        pictures.insert(pictures.end(), photos.begin(), photos.end());
    }
    val result = val::object();
    result.set("pictures", Strings(pictures));
    result.set("sounds", Strings(ExtensionsOfKind(MEDIA_SOUND)));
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

// The installed names, the installed size and the installer's size an
// author sees before building (slideshow/installer_estimate.h).
val SlideshowPlanOf(val plan)
{
    std::vector<PlannedFile> files[2];
    val sizes = plan["sizes"];
    unsigned position = 0;
    for (int group = 0; group < 2; ++group) {
        val names = plan[group == 0 ? "pictures" : "sounds"];
        const unsigned count = names["length"].as<unsigned>();
        for (unsigned i = 0; i < count; ++i, ++position)
            files[group].push_back({names[i].as<std::string>(), static_cast<uint64_t>(sizes[position].as<double>())});
    }
    SlideshowPrograms programs;
    programs.stub = static_cast<uint64_t>(plan["stubSize"].as<double>());
    programs.saver = static_cast<uint64_t>(plan["saverSize"].as<double>());
    programs.uninstaller = static_cast<uint64_t>(plan["uninstallerSize"].as<double>());
    InstallerEstimate estimate = EstimateSlideshowInstaller(files[0], files[1], SettingsOf(plan["settings"]), 1, programs);
    val result = val::object();
    result.set("pictures", Strings(estimate.installed[0]));
    result.set("sounds", Strings(estimate.installed[1]));
    result.set("installedSize", static_cast<double>(estimate.installedSize));
    result.set("estimate", estimate.installerSize);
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

val BoxOf(const Box& box)
{
    val result = val::object();
    result.set("left", box.left);
    result.set("top", box.top);
    result.set("width", box.width);
    result.set("height", box.height);
    return result;
}

// A slide as the saver lays it out on a screen of areaWidth x areaHeight
// (common/slide_layout.h) for a picture of width x height: {decoded:
// {width, height}, fitted: box, fill, motion, caption}. motion, with the
// gentle motion set, is the box the picture is drawn in at each progress
// from 0 to MOTION_FULL, four numbers each (left, top, width, height),
// moving along its long side forward or back; otherwise null. caption is
// null when none is shown, else {height, shadowSteps, right, bottom}.
val SlideLayoutOf(int width, int height, int areaWidth, int areaHeight, val settings, bool forward)
{
    // The preview's settings, by the words the page gives them; one left
    // out keeps its default.
    SlideshowSettings s;
    ReadChoices(settings, &s);
    const Box area = {0, 0, areaWidth, areaHeight};
    // Decoded at the size the saver decodes it at, and laid out from there.
    const Size size = DecodeSize(width, height, &area, 1);
    const SlidePlace place = PlaceSlide(size.width, size.height, area, s.portrait == PORTRAIT_FILL, 96);
    val result = val::object();
    val decoded = val::object();
    decoded.set("width", size.width);
    decoded.set("height", size.height);
    result.set("decoded", decoded);
    result.set("fitted", BoxOf(place.fitted));
    result.set("fill", place.fill);
    if (s.motion == MOTION_GENTLE) {
        std::vector<int32_t> boxes;
        boxes.reserve(4 * (MOTION_FULL + 1));
        for (int32_t progress = 0; progress <= MOTION_FULL; ++progress) {
            const Box box = MotionBox(place.fitted, progress, forward);
            boxes.insert(boxes.end(), {box.left, box.top, box.width, box.height});
        }
        result.set("motion", val::global("Int32Array").new_(emscripten::typed_memory_view(boxes.size(), boxes.data())));
    } else {
        result.set("motion", val::null());
    }
    if (s.caption == CAPTION_NONE) {
        result.set("caption", val::null());
    } else {
        const CaptionPlace& c = place.caption;
        val caption = val::object();
        caption.set("height", c.height);
        val steps = val::array();
        for (int32_t step : c.shadowSteps)
            steps.call<void>("push", step);
        caption.set("shadowSteps", steps);
        caption.set("right", c.box.left + c.box.width);
        caption.set("bottom", c.box.top + c.box.height);
        result.set("caption", caption);
    }
    return result;
}

// The fill under a picture (common/backdrop.h): from its pixels at the
// size it is shown (RGBA, as a canvas gives them) to an opaque RGBA image
// of areaWidth x areaHeight, or null when the sizes do not match the bytes
// or the area is larger than an 8K screen by far (2^26 pixels).
// Each channel is worked alone, so RGBA in gives RGBA out.
val SlideBackdrop(val pixels, int width, int height, int areaWidth, int areaHeight)
{
    std::vector<uint8_t> bytes = BytesOf(pixels);
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0 ||
        bytes.size() != size_t(width) * size_t(height) * 4 || size_t(areaWidth) * size_t(areaHeight) > (size_t(1) << 26))
        return val::null();
    std::vector<uint32_t> picture(size_t(width) * size_t(height));
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = LoadLe32(&bytes[i * 4]);
    std::vector<uint8_t>().swap(bytes);
    SmallPicture small = MakeBackdrop(picture.data(), width, height, areaWidth, areaHeight);
    std::vector<uint32_t>().swap(picture);
    std::vector<uint32_t> fill(size_t(areaWidth) * size_t(areaHeight));
    StretchSmooth(small, fill.data(), areaWidth, areaHeight, areaWidth);
    std::vector<uint8_t> out(fill.size() * 4);
    for (size_t i = 0; i < fill.size(); ++i) {
        out[i * 4] = uint8_t(fill[i]);
        out[i * 4 + 1] = uint8_t(fill[i] >> 8);
        out[i * 4 + 2] = uint8_t(fill[i] >> 16);
        out[i * 4 + 3] = 255;
    }
    return val::global("Uint8ClampedArray").new_(emscripten::typed_memory_view(out.size(), out.data()));
}

// What a picture's caption says for the caption setting (format/caption_parts.h),
// from the file's name and its first bytes: {name, date, separator}, name
// the title the build gives the picture (as the saver shows it) or empty,
// date {year, month, day, hour, minute, second} as its Exif records it or
// null. The page writes the date as its locale does, and joins what shows
// with separator.
val SlideCaption(std::string caption, std::string fileName, val head)
{
    SlideshowSettings s;
    ParseChoice("caption", caption, &s);
    std::vector<uint8_t> bytes = BytesOf(head);
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, bytes.data(), bytes.size());
    std::vector<uint8_t> exif;
    JpegSourceExif(&source, &exif);
    const DateTaken taken = ExifSegmentDateTaken(exif.data(), exif.size());
    const CaptionParts parts = CaptionPartsFor(s.caption, taken.known);
    val result = val::object();
    result.set("name", parts.name ? Windows1252ToUtf8(SlideshowPictureTitle(fileName)) : std::string());
    if (parts.date) {
        val date = val::object();
        date.set("year", taken.year);
        date.set("month", taken.month);
        date.set("day", taken.day);
        date.set("hour", taken.hour);
        date.set("minute", taken.minute);
        date.set("second", taken.second);
        result.set("date", date);
    } else {
        result.set("date", val::null());
    }
    result.set("separator", std::string(CAPTION_SEPARATOR));
    return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(studio_core)
{
    emscripten::function("checkMediaHead", &CheckMediaHead);
    emscripten::function("groupLeftOut", &GroupLeftOut);
    emscripten::function("mediaKinds", &MediaKinds);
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
    emscripten::function("buildSettings", &BuildSettingsTable);
    emscripten::function("readBuildFile", &ReadBuildFileOf);
    emscripten::function("writeBuildFile", &WriteBuildFileOf);
    emscripten::function("slideLayout", &SlideLayoutOf);
    emscripten::function("slideBackdrop", &SlideBackdrop);
    emscripten::function("slideCaption", &SlideCaption);
}
