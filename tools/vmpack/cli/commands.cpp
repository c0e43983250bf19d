/*
 * Carries out the build, list, extract and verify commands and reports their failures. List,
 * extract and verify open the installer through OpenInstaller, which keeps the FILE in an
 * OpenedInstaller whose destructor closes it, and read it through the PackageView on top. Build
 * results, list records and verify checks are printed line by line with PrintLine, and list can
 * print JSON instead. Extract picks records by pattern and checks every chosen name and existing
 * file before creating anything, then restores each record into the output folder. Each command
 * returns an exit status, and RunCommand turns running out of memory into a reported failure.
 */
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "codec/decoder.h"
#include "format/exif_orientation.h"
#include "format/naming.h"
#include "output_files.h"
#include "open_file.h"
#include "package/package_listing.h"
#include "package/package_records.h"
#include "package/package_view.h"
#include "printed_lines.h"
#include "progress.h"
#include "signing.h"
#include "text/text_1252.h"
#include "tool_process.h"
#include "request/wildcard_match.h"

int Report(const Failure& failure)
{
    // The exit status depends on the kind of failure alone, not its message.
    PrintLine(stderr, "vmpack: " + failure.message);
    return ExitStatusOf(failure.kind);
}

int RunCommand(const std::function<int()>& command)
{
    // Only std::bad_alloc is caught; any other exception leaves this function.
    try {
        return command();
    } catch (const std::bad_alloc&) {
        // Unwound to here, every output's temporary file is gone already.
        RemoveAnyScratchFolder();
        return Report({FAULT_FILE, "not enough memory to finish: the files are too large to be held in this "
                                   "computer's memory; the command was stopped"});
    }
}

// An installer opened for reading; the view reads the file a piece at a
// time, never whole.
struct OpenedInstaller {
    // Owned here: closed by the destructor even when OpenInstaller fails after opening it.
    FILE* file = nullptr;
    PackageView view;
    ~OpenedInstaller()
    {
        if (file != nullptr)
            std::fclose(file);
    }
};

static bool OpenInstaller(const std::string& installer, OpenedInstaller* opened, Failure* failure)
{
    std::string why;
    uint64_t size = 0;
    opened->file = OpenFileToRead(installer, &size, &why);
    if (opened->file == nullptr)
        return Fail(failure, FAULT_FILE, installer + ": " + why);
    // Offsets in a package are 32-bit: no larger file is one.
    if (size > UINT32_MAX)
        return Fail(failure, FAULT_FILE, TooLargeMessage(installer, size, UINT32_MAX));
    return OpenPackage(MakeFileSource(opened->file), installer, &opened->view, failure);
}

// Progress of the record being restored.
static RecordProgress ShowRecordProgress(Progress* bar, uint64_t before, const std::string& name)
{
    // before is the bytes of records finished earlier, so a record 400 bytes in after 1000 done
    // shows 1400; the lambda keeps bar's pointer, so the bar must outlive it.
    return [bar, before, name](uint64_t done) { ShowProgress(bar, before + done, name); };
}

int RunBuild(const BuildOptions& options, bool quiet)
{
    std::vector<BuiltRecord> built;
    Failure failure;
    // Started with no total; BuildInstaller's progress callback sets the total as the build
    // reports it.
    Progress bar = StartProgress(0, quiet);
    bool ok = BuildInstaller(options, &built, &failure, &bar);
    EndProgress(&bar);
    if (!ok)
        return Report(failure);
    if (quiet)
        return EXIT_OK;
    for (size_t i = 0; i < built.size(); ++i) {
        const BuiltRecord& r = built[i];
        // A record with an unpacked size takes the ratio line, e.g. 1000 bytes stored as 250 shows
        // 25.0%; a zero size takes the raw line, so the ratio never divides by zero.
        if (r.unpackedSize != 0)
            PrintLine(stdout, Formatted("%2zu  %-40s %10u -> %10u bytes (%.1f%%)", i, r.source.c_str(),
                                        r.unpackedSize, r.storedSize, 100.0 * r.storedSize / r.unpackedSize));
        else
            PrintLine(stdout, Formatted("%2zu  %-40s %10u bytes stored raw", i, r.source.c_str(), r.storedSize));
        // A non-empty note adds an indented second line giving the record's convertedSize.
        if (!r.note.empty())
            PrintLine(stdout, Formatted("    %s: %s, now a JPEG of %u bytes", r.source.c_str(), r.note.c_str(),
                                        r.convertedSize));
    }
    PrintLine(stdout, "wrote " + options.outputPath);
    return EXIT_OK;
}

static std::string JsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

static void PrintJson(const PackageListing& listing)
{
    std::string json =
        Formatted("{\n  \"name\": %s,\n  \"licence_length\": %u,\n  \"media_base\": %u,\n",
                  JsonString(listing.name).c_str(), listing.licenceLength, listing.mediaBase);
    json += Formatted("  \"manifest_offset\": %u,\n  \"installed_size\": %llu,\n", listing.manifestOffset,
                      static_cast<unsigned long long>(listing.installedSize));
    if (listing.isSigned)
        json += Formatted("  \"signature\": {\"offset\": %u, \"size\": %u},\n", listing.signature.offset,
                          listing.signature.size);
    else
        json += "  \"signature\": null,\n";
    json += "  \"records\": [";
    for (const ListedRecord& r : listing.records) {
        // The orientation field is written only when it is non-zero.
        std::string picture = r.orientation == 0 ? "" : ", \"orientation\": " + std::to_string(r.orientation);
        // A record of index 0 gets no comma before it; every other record is preceded by one.
        json += Formatted("%s\n    {\"index\": %u, \"offset\": %u, \"stored\": %u, \"size\": %u, \"compressed\": %s, "
                          "\"name\": %s, \"folder\": \"%s\"%s}",
                          r.index == 0 ? "" : ",", r.index, r.offset, r.stored, r.size,
                          r.compressed ? "true" : "false", JsonString(r.name).c_str(),
                          r.windowsFolder ? "windows" : "data", picture.c_str());
    }
    json += "\n  ]\n}";
    // A line at a time: a line end in a name is already "\n" in its string,
    // and a character that acts on a terminal shows as a JSON escape.
    for (size_t start = 0; start <= json.size();) {
        size_t end = json.find('\n', start);
        if (end == std::string::npos)
            end = json.size();
        PrintLine(stdout, json.substr(start, end - start));
        start = end + 1;
    }
}

int RunList(const std::string& installer, bool json, bool quiet)
{
    OpenedInstaller opened;
    PackageListing listing;
    Failure failure;
    // Quiet still opens and lists the installer, so a bad one is reported; only the printing is
    // skipped.
    if (!OpenInstaller(installer, &opened, &failure) || !ListPackage(opened.view, installer, &listing, &failure))
        return Report(failure);
    if (quiet)
        return EXIT_OK;
    if (json) {
        PrintJson(listing);
        return EXIT_OK;
    }
    PrintLine(stdout, Formatted("name:           %s", listing.name.c_str()));
    PrintLine(stdout, Formatted("licence:        %u bytes", listing.licenceLength));
    PrintLine(stdout, Formatted("media base:     %u", listing.mediaBase));
    PrintLine(stdout, Formatted("manifest at:    0x%X", listing.manifestOffset));
    PrintLine(stdout,
              Formatted("installed size: %llu bytes", static_cast<unsigned long long>(listing.installedSize)));
    if (listing.isSigned)
        PrintLine(stdout, Formatted("signature:      certificate table of %u bytes at 0x%X",
                                    listing.signature.size, listing.signature.offset));
    else
        PrintLine(stdout, "signature:      none");
    PrintLine(stdout, Formatted("%5s %10s %10s %10s  %-10s  %s", "index", "offset", "stored", "size", "storage",
                                "installed as"));
    for (const ListedRecord& r : listing.records) {
        std::string name = r.name + (r.windowsFolder ? "  (Windows directory)" : "  (data folder)");
        if (r.orientation != 0)
            name += "  orientation " + std::to_string(r.orientation) + " (" + OrientationText(r.orientation) + ")";
        PrintLine(stdout, Formatted("%5u 0x%08X %10u %10u  %-10s  %s", r.index, r.offset, r.stored, r.size,
                                    r.compressed ? "compressed" : "raw", name.c_str()));
    }
    // The playlist lines come after the record table, printed as ListPackage made them.
    for (const std::string& line : listing.playlist)
        PrintLine(stdout, line);
    return EXIT_OK;
}

// The records whose installed name matches one of the patterns (all of
// them when there is none). A pattern that matches nothing is refused, so a
// mistyped one does not pass for success.
static bool ChooseRecords(const PackageView& view, const std::string& installer,
                          const std::vector<std::string>& patterns, std::vector<uint32_t>* chosen, Failure* failure)
{
    // used marks each pattern that matched at least once; every pattern is tried on every record,
    // so one record can mark several patterns.
    std::vector<bool> used(patterns.size(), false);
    std::string names;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        std::string name = RecordFileNameOf(view, i);
        // All names are collected, matched or not, for the message about a pattern that matches
        // nothing.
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
    // The first unused pattern, in the order given, fails the whole choice; with no patterns this
    // loop is empty and every record stays chosen.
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
    // The checks run in order (empty, each byte, the last character, reserved device names), and
    // the first that fails gives the reason.
    if (name.empty())
        return "it is empty or too long";
    // A forbidden byte below 0x20 is described as a control character; any other is quoted as
    // itself.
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
static bool WriteRecord(const PackageView& view, const std::string& installer, const OutputFolder& folder,
                        uint32_t index, const std::string& name, bool overwrite, const RecordProgress& progress,
                        Failure* failure)
{
    return WriteFileInFolder(folder, name, [&](FILE* file, Failure* writing) {
        ByteSink sink = MakeFileSink(file);
        DecodeReport report;
        if (RestoreRecord(view, index, &sink, &report, progress))
            return true;
        // A write failure reported by the decoder is the output file's fault (FAULT_FILE); any
        // other failed restore means the record is damaged.
        FaultKind kind = report.outcome == DECODE_WRITE_FAILED ? FAULT_FILE : FAULT_DAMAGED;
        return Fail(writing, kind, RecordDamageMessage(view, installer, index, report) +
                                       "; nothing was left in its place");
    }, overwrite, failure);
}

int RunExtract(const std::string& installer, const std::string& folderGiven,
               const std::vector<std::string>& patterns, bool overwrite, bool quiet)
{
    // No folder given means the current folder.
    const std::string folderPath = folderGiven.empty() ? "." : folderGiven;
    OpenedInstaller opened;
    const PackageView& view = opened.view;
    Failure failure;
    std::vector<uint32_t> chosen;
    if (!OpenInstaller(installer, &opened, &failure) || !ChooseRecords(view, installer, patterns, &chosen, &failure))
        return Report(failure);
    // Look before writing anything: links on the way and files in the way
    // are refused while nothing has been created yet.
    OutputFolder folder;
    bool missing = false;
    // The first OpenOutputFolder passes false; only when it reports the folder missing, and after
    // every chosen record has passed the checks below, is it opened again with true.
    if (!OpenOutputFolder(folderPath, false, &folder, &missing, &failure))
        return Report(failure);
    uint64_t total = 0;
    for (uint32_t i : chosen) {
        std::string name = RecordFileNameOf(view, i);
        std::string why = WhyWindowsCannotOpen(name);
        // A name Windows cannot open is treated as a damaged installer and refused before any
        // record is written.
        if (!why.empty()) {
            CloseOutputFolder(&folder);
            return Report({FAULT_DAMAGED, installer + ": damaged installer: record " + std::to_string(i) +
                                              " installs as \"" + name + "\", a name Windows cannot open (" + why +
                                              "); nothing was extracted"});
        }
        // A folder reported missing has no entries, so the existing-file check is skipped for it;
        // --force skips it too.
        if (!overwrite && !missing && FolderHasEntry(folder, name)) {
            CloseOutputFolder(&folder);
            return Report({FAULT_FILE, PathInFolder(folder, name) +
                                           ": already exists (use --force to replace it; a link is replaced itself, "
                                           "never written through)"});
        }
        // total sums the installed sizes of the chosen records only, as the progress bar's total.
        total += InstalledSize(&view.records[i]);
    }
    if (missing && !OpenOutputFolder(folderPath, true, &folder, &missing, &failure))
        return Report(failure);
    Progress bar = StartProgress(total, quiet);
    uint64_t done = 0;
    bool ok = true;
    for (uint32_t i : chosen) {
        std::string name = RecordFileNameOf(view, i);
        ShowProgress(&bar, done, name);
        ok = WriteRecord(view, installer, folder, i, name, overwrite, ShowRecordProgress(&bar, done, name), &failure);
        // The bar line is ended after each record, whether it was written or failed.
        EndProgress(&bar);
        // The first failure stops the loop; records written before it are not removed here.
        if (!ok)
            break;
        // done advances only past a record written whole, giving the next record's starting point.
        done += InstalledSize(&view.records[i]);
        if (!quiet)
            PrintLine(stdout, PathInFolder(folder, name));
    }
    CloseOutputFolder(&folder);
    return ok ? EXIT_OK : Report(failure);
}

int RunVerify(const std::string& installer, bool quiet)
{
    OpenedInstaller opened;
    Failure failure;
    if (!OpenInstaller(installer, &opened, &failure))
        return Report(failure);
    // The bar's total is the package summary's totalSize, not a sum taken here.
    Progress bar = StartProgress(opened.view.summary.totalSize, quiet);
    // VerifyRecords returns how many records were damaged; quiet still verifies and reports a
    // non-zero count, only printing no rows.
    uint32_t damaged = VerifyRecords(
        opened.view, [&bar](uint64_t done, const std::string& name) { ShowProgress(&bar, done, name); },
        [&bar, quiet](const RecordCheck& check) {
            // The bar line is ended before each row, so the row does not print over it.
            EndProgress(&bar);
            if (!quiet)
                PrintLine(stdout, Formatted("%5u  %-7s %-24s %s", check.index, check.sound ? "ok" : "DAMAGED",
                                            check.name.c_str(), check.detail.c_str()));
        });
    if (damaged != 0)
        return Report({FAULT_DAMAGED, installer + ": " + std::to_string(damaged) + " damaged record(s)"});
    return EXIT_OK;
}
