#include "commands.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "decode/decoder.h"
#include "package_file.h"

int Fail(int status, const std::string& message)
{
    std::fprintf(stderr, "vmpack: %s\n", message.c_str());
    return status;
}

static int OpenView(const std::string& installer, PackageView* view)
{
    std::string error;
    if (!ReadWholeFile(installer, &view->bytes, &error))
        return Fail(EXIT_DAMAGED, error);
    PackageStatus status = ReadPackageView(view);
    if (status != PACKAGE_OK) {
        std::string where;
        if (status >= PACKAGE_DATA_PAST_END)
            where = " (record " + std::to_string(view->summary.badRecord) + ")";
        return Fail(EXIT_DAMAGED, installer + ": damaged installer: " + PackageStatusText(status) + where);
    }
    return EXIT_OK;
}

int RunBuild(const BuildOptions& options)
{
    std::vector<BuiltRecord> built;
    std::string error;
    if (!BuildInstaller(options, &built, &error))
        return Fail(EXIT_DAMAGED, error);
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

int RunList(const std::string& installer)
{
    PackageView view;
    int status = OpenView(installer, &view);
    if (status != EXIT_OK)
        return status;
    std::printf("name:           %s\n", view.name.c_str());
    std::printf("licence:        %u bytes\n", view.header.licenceLength);
    std::printf("media base:     %u\n", view.header.mediaNumberBase);
    std::printf("manifest at:    0x%X\n", view.location.manifestOffset);
    std::printf("installed size: %u bytes\n", view.summary.totalSize);
    std::printf("%5s %10s %10s %10s  %-10s  %s\n", "index", "offset", "stored", "unpacked", "storage", "installed as");
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        std::string name = RecordFileNameOf(view, i);
        name += i == 0 ? "  (Windows directory)" : "  (data folder)";
        std::printf("%5u 0x%08X %10u %10u  %-10s  %s\n", i, r.dataOffset, r.storedSize, InstalledSize(&r),
                    r.unpackedSize != 0 ? "compressed" : "raw", name.c_str());
    }
    return EXIT_OK;
}

// Restores one record through the installer's own decoder or raw copy.
static bool RestoreRecord(PackageView& view, const PackageRecord& r, ByteSink* sink, DecodeReport* report)
{
    if (r.unpackedSize == 0) {
        size_t n = sink->write(sink->context, view.bytes.data() + r.dataOffset, r.storedSize);
        *report = {n == r.storedSize ? DECODE_COMPLETE : DECODE_WRITE_FAILED, static_cast<uint32_t>(n),
                   r.storedSize, r.storedSize};
        return n == r.storedSize;
    }
    MemorySource memory;
    ByteSource source = MakeMemorySource(&memory, view.bytes.data(), view.bytes.size());
    *report = DecodeRecord(&source, r.dataOffset, sink, r.unpackedSize, r.storedSize, nullptr);
    return report->outcome == DECODE_COMPLETE && report->produced == r.unpackedSize &&
           report->bytesNeeded == r.storedSize;
}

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
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return Fail(EXIT_DAMAGED, folder + ": " + std::strerror(errno));
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        std::string name = RecordFileNameOf(view, i);
        if (!Matches(patterns, name))
            continue;
        std::string path = folder + "/" + name;
        struct stat st;
        if (!overwrite && stat(path.c_str(), &st) == 0)
            return Fail(EXIT_DAMAGED, path + ": already exists (use --force to overwrite)");
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
            return Fail(EXIT_DAMAGED, path + ": " + std::strerror(errno));
        ByteSink sink = MakeFileSink(file);
        DecodeReport report;
        bool ok = RestoreRecord(view, view.records[i], &sink, &report);
        ok = (std::fclose(file) == 0) && ok;
        if (!ok) {
            std::remove(path.c_str());
            return Fail(EXIT_DAMAGED, installer + ": record " + std::to_string(i) + " (" + name +
                                          ") could not be restored; removed the partial file");
        }
        std::printf("%s\n", path.c_str());
    }
    return EXIT_OK;
}

int RunVerify(const std::string& installer)
{
    PackageView view;
    int status = OpenView(installer, &view);
    if (status != EXIT_OK)
        return status;
    int damaged = 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        bool ok = RestoreRecord(view, r, &sink, &report);
        std::string detail;
        if (r.unpackedSize == 0)
            detail = "raw, " + std::to_string(r.storedSize) + " bytes";
        else if (ok)
            detail = "decoded " + std::to_string(report.produced) + " bytes from " +
                     std::to_string(report.bytesNeeded) + " stored";
        else if (report.bytesNeeded > r.storedSize)
            detail = "stream needs " + std::to_string(report.bytesNeeded) + " bytes but stores " +
                     std::to_string(r.storedSize);
        else
            detail = "stream ends after " + std::to_string(report.bytesNeeded) + " of " +
                     std::to_string(r.storedSize) + " stored bytes, or overruns its size";
        std::printf("%5u  %-7s %-24s %s\n", i, ok ? "ok" : "DAMAGED", RecordFileNameOf(view, i).c_str(),
                    detail.c_str());
        if (!ok)
            ++damaged;
    }
    if (damaged != 0)
        return Fail(EXIT_DAMAGED, installer + ": " + std::to_string(damaged) + " damaged record(s)");
    return EXIT_OK;
}
