/*
 * Runs the vmpack subcommands that build, list, extract and verify an installer. The list, extract
 * and verify commands first load the whole installer into a PackageView through OpenView, then
 * restore records through RestoreRecord. RestoreRecord copies a raw record straight to a sink and
 * sends a compressed one through the decoder. List and verify pour the output into a null sink,
 * while extract writes it to files. A RecordProgress lets the decoder's pump move the shared
 * progress bar, offset by the bytes of the records before it. Every error goes through Fail, so it
 * is printed once and becomes the exit status.
 */
#include "commands.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "decode/decoder.h"
#include "package_file.h"
#include "progress.h"

// Because it returns the status it was given, callers can refuse in a single statement, as in
// return Fail(EXIT_DAMAGED, ...).
int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "vmpack: %s\n", message.c_str());
    return status;
}

// Reads the whole file into view->bytes before parsing it. A read or parse failure returns
// EXIT_DAMAGED with its message already printed; success returns EXIT_OK.
static int OpenView(const std::string& installer, PackageView* view)
{
    std::string error;
    if (!ReadWholeFile(installer, &view->bytes, &error))
        return Fail(EXIT_DAMAGED, error);
    PackageStatus status = ReadPackageView(view);
    if (status != PACKAGE_OK) {
        std::string where;
        // Only statuses from PACKAGE_DATA_PAST_END on get the index of the offending record, taken
        // from view->summary.badRecord.
        if (status >= PACKAGE_DATA_PAST_END)
            where = " (record " + std::to_string(view->summary.badRecord) + ")";
        return Fail(EXIT_DAMAGED, installer + ": damaged installer: " + PackageStatusText(status) + where);
    }
    return EXIT_OK;
}

// Progress of the record being restored, fed from the decoder's pump.
struct RecordProgress {
    Progress* bar;
    uint64_t before;  // bytes of the records before this one
    std::string name;
    // The bytes this record's pump calls have counted so far, PUMP_INTERVAL per call, so the bar
    // moves in steps of that size within a record.
    uint32_t step;
};

// Redraws the bar at the earlier records' bytes plus this record's running step count. It always
// returns false.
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
    // An unpackedSize of 0 marks a raw record. Its stored bytes go to the sink as they are, and
    // the report is filled in by hand so callers read it like a decoded one. The record succeeds
    // only if every stored byte was written.
    if (r.unpackedSize == 0) {
        size_t n = sink->write(sink->context, view.bytes.data() + r.dataOffset, r.storedSize);
        *report = {n == r.storedSize ? DECODE_COMPLETE : DECODE_WRITE_FAILED, static_cast<uint32_t>(n),
                   r.storedSize, r.storedSize};
        return n == r.storedSize;
    }
    MemorySource memory;
    // The decoder reads from the whole installer image, starting at the record's dataOffset. The
    // pump hook is passed only when progress is given, and FirstDamagedRecord gives none.
    ByteSource source = MakeMemorySource(&memory, view.bytes.data(), view.bytes.size());
    PumpHook hook = {ProgressPump, progress};
    *report = DecodeRecord(&source, r.dataOffset, sink, r.unpackedSize, r.storedSize,
                           progress != nullptr ? &hook : nullptr);
    // Success needs the report to match both declared sizes, not just a decode that finished.
    return DecodedExactly(*report, r.unpackedSize, r.storedSize);
}

// Takes the first cause that applies, in order: a failed write, a stream needing more bytes than
// are stored, output whose length differs from unpackedSize, and otherwise a stream that stopped
// before its stored bytes. For example, 100 stored bytes with bytesNeeded 120 reads "its stream
// needs 120 bytes but stores 100".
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
        // Stops at the first record that fails, so later damage goes unreported here.
        if (!RestoreRecord(view, view.records[i], &sink, &report, nullptr)) {
            *detail = DamageDetail(view.records[i], report);
            return static_cast<int>(i);
        }
    }
    return -1;
}

int RunBuild(const BuildOptions& options)
{
    std::vector<BuiltRecord> built;
    std::string error;
    if (!BuildInstaller(options, &built, &error))
        return Fail(EXIT_DAMAGED, error);
    // Only compressed records print a ratio; raw ones have unpackedSize 0, which would divide by
    // zero. A record of 1000 bytes stored in 400 shows 40.0%.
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
                JsonString(view.name).c_str(), view.header.licenceLength, view.header.mediaNumberBase);
    std::printf("  \"manifest_offset\": %u,\n  \"installed_size\": %u,\n  \"records\": [", view.location.manifestOffset,
                view.summary.totalSize);
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        // A comma goes before every record except the first, so the array stays well formed.
        // Record 0 is labelled as going to the Windows directory and every other record to the
        // data folder.
        std::printf("%s\n    {\"index\": %u, \"offset\": %u, \"stored\": %u, \"size\": %u, \"compressed\": %s, "
                    "\"name\": %s, \"folder\": \"%s\"}",
                    i == 0 ? "" : ",", i, r.dataOffset, r.storedSize, InstalledSize(&r),
                    r.unpackedSize != 0 ? "true" : "false", JsonString(RecordFileNameOf(view, i)).c_str(),
                    i == 0 ? "windows" : "data");
    }
    std::printf("\n  ]\n}\n");
}

int RunList(const std::string& installer, bool json)
{
    PackageView view;
    int status = OpenView(installer, &view);
    if (status != EXIT_OK)
        return status;
    std::string detail;
    // Every record is decoded before anything is printed, so a damaged installer is refused with
    // no partial listing.
    int damaged = FirstDamagedRecord(view, &detail);
    if (damaged >= 0)
        return Fail(EXIT_DAMAGED, installer + ": damaged installer: record " + std::to_string(damaged) + " (" +
                                      RecordFileNameOf(view, damaged) + ") " + detail);
    if (json) {
        PrintJson(view);
        return EXIT_OK;
    }
    std::printf("name:           %s\n", view.name.c_str());
    std::printf("licence:        %u bytes\n", view.header.licenceLength);
    std::printf("media base:     %u\n", view.header.mediaNumberBase);
    std::printf("manifest at:    0x%X\n", view.location.manifestOffset);
    std::printf("installed size: %u bytes\n", view.summary.totalSize);
    std::printf("%5s %10s %10s %10s  %-10s  %s\n", "index", "offset", "stored", "size", "storage", "installed as");
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::string name = RecordFileNameOf(view, i);
        name += i == 0 ? "  (Windows directory)" : "  (data folder)";
        std::printf("%5u 0x%08X %10u %10u  %-10s  %s\n", i, r.dataOffset, r.storedSize, InstalledSize(&r),
                    r.unpackedSize != 0 ? "compressed" : "raw", name.c_str());
    }
    return EXIT_OK;
}

// With no patterns every record matches. Otherwise any one fnmatch glob is enough, compared
// without regard to case against the record's installed file name.
static bool Matches(const std::vector<std::string>& patterns, const std::string& name)
{
    if (patterns.empty())
        return true;
    for (const std::string& p : patterns)
        if (fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

int RunExtract(const std::string& installer, const std::string& folder,
               const std::vector<std::string>& patterns, bool overwrite)
{
    PackageView view;
    int status = OpenView(installer, &view);
    if (status != EXIT_OK)
        return status;
    // The first pass picks the records to extract and sums their installed sizes, which become the
    // progress bar's total.
    std::vector<uint32_t> chosen;
    uint64_t total = 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        if (Matches(patterns, RecordFileNameOf(view, i))) {
            chosen.push_back(i);
            total += InstalledSize(&view.records[i]);
        }
    }
    // Existing files are checked before the folder is made or anything is written, so refusing
    // without --force leaves the disk untouched.
    for (uint32_t i : chosen) {
        struct stat st;
        std::string path = folder + "/" + RecordFileNameOf(view, i);
        if (!overwrite && stat(path.c_str(), &st) == 0)
            return Fail(EXIT_DAMAGED, path + ": already exists (use --force to overwrite)");
    }
    // Only the last folder level is created. A folder that already exists is accepted.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail(EXIT_DAMAGED, folder + ": " + std::strerror(errno));
    Progress bar = StartProgress(total);
    uint64_t done = 0;
    for (uint32_t i : chosen) {
        std::string name = RecordFileNameOf(view, i);
        std::string path = folder + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            EndProgress(&bar);
            return Fail(EXIT_DAMAGED, path + ": " + std::strerror(errno));
        }
        ByteSink sink = MakeFileSink(file);
        DecodeReport report;
        RecordProgress progress = {&bar, done, name, 0};
        ShowProgress(&bar, done, name);
        bool ok = RestoreRecord(view, view.records[i], &sink, &report, &progress);
        // The fclose result counts as well, since buffered writes can fail only when the file is
        // closed.
        ok = (std::fclose(file) == 0) && ok;
        if (!ok) {
            // Only the failing record's file is removed; files extracted before it stay.
            std::remove(path.c_str());
            EndProgress(&bar);
            return Fail(EXIT_DAMAGED, installer + ": record " + std::to_string(i) + " (" + name + ") " +
                                          DamageDetail(view.records[i], report) + "; removed the partial file");
        }
        done += InstalledSize(&view.records[i]);
        // The bar is ended after each record, before that record's path is printed.
        EndProgress(&bar);
        std::printf("%s\n", path.c_str());
    }
    return EXIT_OK;
}

// Unlike list, verify goes on past damage and prints one line for every record. It returns
// EXIT_DAMAGED with a count if any record failed.
int RunVerify(const std::string& installer)
{
    PackageView view;
    int status = OpenView(installer, &view);
    if (status != EXIT_OK)
        return status;
    int damaged = 0;
    Progress bar = StartProgress(view.summary.totalSize);
    uint64_t done = 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::string name = RecordFileNameOf(view, i);
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        RecordProgress progress = {&bar, done, name, 0};
        bool ok = RestoreRecord(view, r, &sink, &report, &progress);
        // done advances even past a damaged record, so each later record's bar starts at its own
        // offset.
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
        std::printf("%5u  %-7s %-24s %s\n", i, ok ? "ok" : "DAMAGED", name.c_str(), detail.c_str());
        if (!ok)
            ++damaged;
    }
    if (damaged != 0)
        return Fail(EXIT_DAMAGED, installer + ": " + std::to_string(damaged) + " damaged record(s)");
    return EXIT_OK;
}
