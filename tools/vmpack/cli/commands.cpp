#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "codec/decoder.h"
#include "format/playlist.h"
#include "name_pattern.h"
#include "format/naming.h"
#include "output_files.h"
#include "open_file.h"
#include "package_view.h"
#include "playlist_listing.h"
#include "progress.h"
#include "signing.h"
#include "text_1252.h"

int Report(const Failure& failure)
{
    std::fprintf(stderr, "vmpack: %s\n", failure.message.c_str());
    return ExitStatusOf(failure.kind);
}

// Reads the package in view->bytes, named installer in messages.
static bool ReadView(const std::string& installer, PackageView* view, Failure* failure)
{
    PackageStatus status = ReadPackageView(view);
    if (status == PACKAGE_OK) {
        uint64_t manifestEnd = static_cast<uint64_t>(view->location.manifestOffset) + MANIFEST_FIXED_SIZE +
                               view->header.licenceLength + (view->records.size() + 1) * uint64_t(RECORD_SIZE);
        view->signatureState = ReadSignatureTable(view->bytes, manifestEnd, view->records, &view->signature);
        if (view->signatureState != SIGNATURE_DAMAGED)
            return true;
        return Fail(failure, FAULT_DAMAGED,
                    installer + ": damaged installer: its signature's certificate table lies past the end of the "
                                "file or over the package");
    }
    if (HoldsNoPackage(*view))
        return Fail(failure, FAULT_NO_PACKAGE,
                    installer + ": holds no package: an installer stub as it was built, before vmpack build");
    std::string where;
    if (status >= PACKAGE_DATA_PAST_END)
        where = " (record " + std::to_string(view->summary.badRecord) + ")";
    return Fail(failure, FAULT_DAMAGED, installer + ": damaged installer: " + PackageStatusText(status) + where);
}

static bool OpenView(const std::string& installer, PackageView* view, Failure* failure)
{
    std::string error;
    // Offsets in a package are 32-bit: no larger file is one.
    if (!ReadWholeFile(installer, &view->bytes, &error, UINT32_MAX))
        return Fail(failure, FAULT_FILE, error);
    return ReadView(installer, view, failure);
}

// Progress of the record being restored, fed from the decoder's pump.
struct RecordProgress {
    Progress* bar;
    uint64_t before;  // bytes of the records before this one
    std::string name;
    uint32_t step;
};

static bool ProgressPump(void* context)
{
    RecordProgress* p = static_cast<RecordProgress*>(context);
    p->step += PUMP_INTERVAL;
    ShowProgress(p->bar, p->before + p->step, p->name);
    return false;
}

// Restores one record through the installer's own decoder or raw copy.
// Sound means: exactly the declared size, from exactly the stored bytes.
static bool RestoreRecord(const PackageView& view, const PackageRecord& r, ByteSink* sink, DecodeReport* report,
                          RecordProgress* progress)
{
    if (r.unpackedSize == 0) {
        size_t n = sink->write(sink->context, view.bytes.data() + r.dataOffset, r.storedSize);
        *report = {n == r.storedSize ? DECODE_COMPLETE : DECODE_WRITE_FAILED, static_cast<uint32_t>(n),
                   r.storedSize, r.storedSize};
        return n == r.storedSize;
    }
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, view.bytes.data(), view.bytes.size());
    PumpHook hook = {ProgressPump, progress};
    *report = DecodeRecord(&source, r.dataOffset, sink, r.unpackedSize, r.storedSize,
                           progress != nullptr ? &hook : nullptr);
    return DecodedExactly(*report, r.unpackedSize, r.storedSize);
}

static std::string DamageDetail(const PackageRecord& r, const DecodeReport& report)
{
    if (report.outcome == DECODE_WRITE_FAILED)
        return "could not be written";
    if (report.bytesNeeded > r.storedSize)
        return "its stream needs " + std::to_string(report.bytesNeeded) + " bytes but stores " +
               std::to_string(r.storedSize);
    if (report.produced != r.unpackedSize)
        return "its stream runs past its size of " + std::to_string(r.unpackedSize) + " bytes";
    return "its stream ends after " + std::to_string(report.bytesNeeded) + " of " + std::to_string(r.storedSize) +
           " stored bytes";
}

// Decodes every record to nowhere; the index of the first damaged one, or -1.
static int FirstDamagedRecord(const PackageView& view, std::string* detail)
{
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        if (!RestoreRecord(view, view.records[i], &sink, &report, nullptr)) {
            *detail = DamageDetail(view.records[i], report);
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Signs the finished installer in memory and reads it back: a signing tool
// that leaves bytes this toolkit cannot read as built leaves no installer.
static bool SignInstaller(SigningTool* tool, const std::string& output, std::vector<uint8_t>* bytes,
                          Failure* failure)
{
    if (!SignProgramBytes(tool, SIGN_INSTALLER, output, bytes, failure))
        return false;
    PackageView view;
    view.bytes = *bytes;
    std::string detail;
    Failure ignored;
    if (!ReadView(output, &view, &ignored) || view.signatureState != SIGNATURE_PRESENT ||
        FirstDamagedRecord(view, &detail) >= 0)
        return Fail(failure, FAULT_DAMAGED, output + ": the signing command left an installer that is not signed or "
                                                     "no longer reads as built");
    return true;
}

int RunBuild(const BuildOptions& options, bool quiet)
{
    std::vector<BuiltRecord> built;
    Failure failure;
    SigningTool tool;
    SignHook sign;
    if (!options.signCommand.empty()) {
        if (!PrepareSigningTool(options.signCommand, options.signTimeout, &tool, &failure))
            return Report(failure);
        sign = [&](SignedProgram which, const std::string& shownAs, std::vector<uint8_t>* bytes, Failure* f) {
            return which == SIGN_INSTALLER ? SignInstaller(&tool, shownAs, bytes, f)
                                           : SignProgramBytes(&tool, which, shownAs, bytes, f);
        };
    }
    Progress bar = StartProgress(0, quiet);
    bool ok = BuildInstaller(options, &built, &failure, &bar, sign);
    EndProgress(&bar);
    EndSigning(&tool);
    if (!ok)
        return Report(failure);
    if (quiet)
        return EXIT_OK;
    for (size_t i = 0; i < built.size(); ++i) {
        const BuiltRecord& r = built[i];
        if (r.unpackedSize != 0)
            std::printf("%2zu  %-40s %10u -> %10u bytes (%.1f%%)\n", i, r.source.c_str(), r.unpackedSize,
                        r.storedSize, 100.0 * r.storedSize / r.unpackedSize);
        else
            std::printf("%2zu  %-40s %10u bytes stored raw\n", i, r.source.c_str(), r.storedSize);
    }
    std::printf("wrote %s\n", options.outputPath.c_str());
    return EXIT_OK;
}

// Keeps at most one byte more than a playlist may hold: enough to tell
// that a data file is too large, whatever size its record declares.
static size_t AppendUpToPlaylistLimit(void* context, const void* buffer, size_t n)
{
    std::string* data = static_cast<std::string*>(context);
    size_t room = PLAYLIST_MAX_FILE_SIZE + 1 - data->size();
    data->append(static_cast<const char*>(buffer), n < room ? n : room);
    return n < room ? n : room;
}

// A slideshow's playlist, read from its data file (record 1).
static void PrintPlaylist(const PackageView& view)
{
    if (view.records.size() <= RECORD_DATA_FILE)
        return;
    std::string data;
    ByteSink sink = {AppendUpToPlaylistLimit, &data};
    DecodeReport report;
    if (!RestoreRecord(view, view.records[RECORD_DATA_FILE], &sink, &report, nullptr) &&
        data.size() <= PLAYLIST_MAX_FILE_SIZE)
        return;
    std::vector<std::string> names;
    for (uint32_t i = 0; i < view.records.size(); ++i)
        names.push_back(RecordFileNameOf(view, i));
    for (const std::string& line : PlaylistListing(data, names[RECORD_DATA_FILE], names))
        std::printf("%s\n", line.c_str());
}

static std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

static void PrintJson(const PackageView& view)
{
    std::printf("{\n  \"name\": %s,\n  \"licence_length\": %u,\n  \"media_base\": %u,\n",
                JsonString(Windows1252ToUtf8(view.name)).c_str(), view.header.licenceLength,
                view.header.mediaNumberBase);
    std::printf("  \"manifest_offset\": %u,\n  \"installed_size\": %llu,\n", view.location.manifestOffset,
                static_cast<unsigned long long>(view.summary.totalSize));
    if (view.signatureState == SIGNATURE_PRESENT)
        std::printf("  \"signature\": {\"offset\": %u, \"size\": %u},\n", view.signature.offset, view.signature.size);
    else
        std::printf("  \"signature\": null,\n");
    std::printf("  \"records\": [");
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::printf("%s\n    {\"index\": %u, \"offset\": %u, \"stored\": %u, \"size\": %u, \"compressed\": %s, "
                    "\"name\": %s, \"folder\": \"%s\"}",
                    i == 0 ? "" : ",", i, r.dataOffset, r.storedSize, InstalledSize(&r),
                    r.unpackedSize != 0 ? "true" : "false", JsonString(RecordFileNameOf(view, i)).c_str(),
                    i == 0 ? "windows" : "data");
    }
    std::printf("\n  ]\n}\n");
}

int RunList(const std::string& installer, bool json, bool quiet)
{
    PackageView view;
    Failure failure;
    if (!OpenView(installer, &view, &failure))
        return Report(failure);
    std::string detail;
    int damaged = FirstDamagedRecord(view, &detail);
    if (damaged >= 0)
        return Report({FAULT_DAMAGED, installer + ": damaged installer: record " + std::to_string(damaged) + " (" +
                                          RecordFileNameOf(view, damaged) + ") " + detail});
    if (quiet)
        return EXIT_OK;
    if (json) {
        PrintJson(view);
        return EXIT_OK;
    }
    std::printf("name:           %s\n", Windows1252ToUtf8(view.name).c_str());
    std::printf("licence:        %u bytes\n", view.header.licenceLength);
    std::printf("media base:     %u\n", view.header.mediaNumberBase);
    std::printf("manifest at:    0x%X\n", view.location.manifestOffset);
    std::printf("installed size: %llu bytes\n", static_cast<unsigned long long>(view.summary.totalSize));
    if (view.signatureState == SIGNATURE_PRESENT)
        std::printf("signature:      certificate table of %u bytes at 0x%X\n", view.signature.size,
                    view.signature.offset);
    else
        std::printf("signature:      none\n");
    std::printf("%5s %10s %10s %10s  %-10s  %s\n", "index", "offset", "stored", "size", "storage", "installed as");
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::string name = RecordFileNameOf(view, i);
        name += i == 0 ? "  (Windows directory)" : "  (data folder)";
        std::printf("%5u 0x%08X %10u %10u  %-10s  %s\n", i, r.dataOffset, r.storedSize, InstalledSize(&r),
                    r.unpackedSize != 0 ? "compressed" : "raw", name.c_str());
    }
    PrintPlaylist(view);
    return EXIT_OK;
}

// The records whose installed name matches one of the patterns (all of
// them when there is none). A pattern that matches nothing is refused, so a
// mistyped one does not pass for success.
static bool ChooseRecords(const PackageView& view, const std::string& installer,
                          const std::vector<std::string>& patterns, std::vector<uint32_t>* chosen, Failure* failure)
{
    std::vector<bool> used(patterns.size(), false);
    std::string names;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        std::string name = RecordFileNameOf(view, i);
        names += (i == 0 ? "" : ", ") + name;
        bool match = patterns.empty();
        for (size_t p = 0; p < patterns.size(); ++p) {
            if (NameMatchesPattern(patterns[p], name)) {
                used[p] = true;
                match = true;
            }
        }
        if (match)
            chosen->push_back(i);
    }
    for (size_t p = 0; p < patterns.size(); ++p)
        if (!used[p])
            return Fail(failure, FAULT_NO_MATCH,
                        installer + ": the pattern \"" + patterns[p] + "\" matches none of its files (" + names +
                            "); nothing was extracted");
    return true;
}

// Why Windows could not open a file of this name as written ("" when it
// can): the installer could not install it under that name either, and a
// file written under it through an extended path would be unusable there.
static std::string WhyWindowsCannotOpen(const std::string& name)
{
    if (name.empty())
        return "it is empty or too long";
    for (unsigned char c : name)
        if (IsForbiddenInFileName(c))
            return c < 0x20 ? "it holds a control character" : std::string("it holds '") + static_cast<char>(c) + "'";
    if (name.back() == '.' || name.back() == ' ')
        return "it ends in a dot or a blank";
    if (IsReservedDeviceName(name.c_str()))
        return "Windows reserves it for a device";
    return std::string();
}

// Writes one record into the folder; a damaged one leaves no file behind.
static bool ExtractRecord(const PackageView& view, const std::string& installer, const OutputFolder& folder,
                          uint32_t index, bool overwrite, RecordProgress* progress, Failure* failure)
{
    const PackageRecord& record = view.records[index];
    return WriteFileInFolder(folder, progress->name, [&](FILE* file, Failure* writing) {
        ByteSink sink = MakeFileSink(file);
        DecodeReport report;
        if (RestoreRecord(view, record, &sink, &report, progress))
            return true;
        FaultKind kind = report.outcome == DECODE_WRITE_FAILED ? FAULT_FILE : FAULT_DAMAGED;
        return Fail(writing, kind, installer + ": record " + std::to_string(index) + " (" + progress->name + ") " +
                                       DamageDetail(record, report) + "; nothing was left in its place");
    }, overwrite, failure);
}

int RunExtract(const std::string& installer, const std::string& folderGiven,
               const std::vector<std::string>& patterns, bool overwrite, bool quiet)
{
    const std::string folderPath = folderGiven.empty() ? "." : folderGiven;
    PackageView view;
    Failure failure;
    std::vector<uint32_t> chosen;
    if (!OpenView(installer, &view, &failure) || !ChooseRecords(view, installer, patterns, &chosen, &failure))
        return Report(failure);
    // Look before writing anything: links on the way and files in the way
    // are refused while nothing has been created yet.
    OutputFolder folder;
    bool missing = false;
    if (!OpenOutputFolder(folderPath, false, &folder, &missing, &failure))
        return Report(failure);
    uint64_t total = 0;
    for (uint32_t i : chosen) {
        std::string name = RecordFileNameOf(view, i);
        std::string why = WhyWindowsCannotOpen(name);
        if (!why.empty()) {
            CloseOutputFolder(&folder);
            return Report({FAULT_DAMAGED, installer + ": damaged installer: record " + std::to_string(i) +
                                              " installs as \"" + name + "\", a name Windows cannot open (" + why +
                                              "); nothing was extracted"});
        }
        if (!overwrite && !missing && FolderHasEntry(folder, name)) {
            CloseOutputFolder(&folder);
            return Report({FAULT_FILE, PathInFolder(folder, name) +
                                           ": already exists (use --force to replace it; a link is replaced itself, "
                                           "never written through)"});
        }
        total += InstalledSize(&view.records[i]);
    }
    if (missing && !OpenOutputFolder(folderPath, true, &folder, &missing, &failure))
        return Report(failure);
    Progress bar = StartProgress(total, quiet);
    uint64_t done = 0;
    bool ok = true;
    for (uint32_t i : chosen) {
        RecordProgress progress = {&bar, done, RecordFileNameOf(view, i), 0};
        ShowProgress(&bar, done, progress.name);
        ok = ExtractRecord(view, installer, folder, i, overwrite, &progress, &failure);
        EndProgress(&bar);
        if (!ok)
            break;
        done += InstalledSize(&view.records[i]);
        if (!quiet)
            std::printf("%s\n", PathInFolder(folder, progress.name).c_str());
    }
    CloseOutputFolder(&folder);
    return ok ? EXIT_OK : Report(failure);
}

int RunVerify(const std::string& installer, bool quiet)
{
    PackageView view;
    Failure failure;
    if (!OpenView(installer, &view, &failure))
        return Report(failure);
    int damaged = 0;
    Progress bar = StartProgress(view.summary.totalSize, quiet);
    uint64_t done = 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::string name = RecordFileNameOf(view, i);
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        RecordProgress progress = {&bar, done, name, 0};
        bool ok = RestoreRecord(view, r, &sink, &report, &progress);
        done += InstalledSize(&r);
        EndProgress(&bar);
        std::string detail;
        if (r.unpackedSize == 0)
            detail = "raw, " + std::to_string(r.storedSize) + " bytes";
        else if (ok)
            detail = "decoded " + std::to_string(report.produced) + " bytes from " +
                     std::to_string(report.bytesNeeded) + " stored";
        else
            detail = DamageDetail(r, report);
        if (!quiet)
            std::printf("%5u  %-7s %-24s %s\n", i, ok ? "ok" : "DAMAGED", name.c_str(), detail.c_str());
        if (!ok)
            ++damaged;
    }
    if (damaged != 0)
        return Report({FAULT_DAMAGED, installer + ": " + std::to_string(damaged) + " damaged record(s)"});
    return EXIT_OK;
}
