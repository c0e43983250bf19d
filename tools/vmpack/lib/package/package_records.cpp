/*
 * Restores packaged records and reports on them. RestoreRecord is the single path. A record with
 * no unpacked size is copied raw in 64 KiB blocks, and any other is run through DecodeRecord with
 * a fresh decode context. Either way it fills a DecodeReport, which DamageDetail turns into text.
 * FirstDamagedRecord and VerifyRecords restore into a null sink only to test soundness, while
 * ExtractRecord collects the bytes into a vector. Progress callbacks are optional, and when one is
 * empty no pump hook is set.
 */
#include "package/package_records.h"

#include <memory>

namespace {

// Turns the decoder's pump points into progress; it never stops a restore.
struct PumpProgress {
    const RecordProgress* progress;
    uint64_t done;
};

bool PumpToProgress(void* context)
{
    PumpProgress* p = static_cast<PumpProgress*>(context);
    // Progress moves in whole PUMP_INTERVAL steps, one per pump point, not by the exact bytes
    // decoded.
    p->done += PUMP_INTERVAL;
    (*p->progress)(p->done);
    return false;
}

// A raw record reports its progress as a decoded one does, once each
// PUMP_INTERVAL bytes, so a large photo stored raw moves the bar too.
bool CopyRaw(const PackageView& view, const PackageRecord& r, ByteSink* sink, DecodeReport* report,
             const RecordProgress& progress)
{
    ByteSource source = view.source;
    uint8_t block[1 << 16];
    uint32_t copied = 0;
    uint32_t reported = 0;
    bool ok = SeekTo(&source, r.dataOffset);
    // The loop ends on the first failed seek, on a failed read or on a short write; copied then
    // holds the bytes the sink took.
    while (ok && copied < r.storedSize) {
        size_t n = r.storedSize - copied < sizeof block ? r.storedSize - copied : sizeof block;
        ok = ReadExact(&source, block, n);
        size_t written = ok ? sink->write(sink->context, block, n) : 0;
        copied += static_cast<uint32_t>(written);
        ok = ok && written == n;
        // Progress fires once at least PUMP_INTERVAL bytes have gone since the last report, so a
        // record shorter than one interval reports nothing.
        if (progress && copied - reported >= PUMP_INTERVAL) {
            reported = copied;
            progress(copied);
        }
    }
    *report = {ok ? DECODE_COMPLETE : DECODE_WRITE_FAILED, copied, r.storedSize, r.storedSize};
    return ok;
}

size_t AppendToBytes(void* context, const void* buffer, size_t n)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    static_cast<std::vector<uint8_t>*>(context)->insert(static_cast<std::vector<uint8_t>*>(context)->end(), bytes,
                                                         bytes + n);
    return n;
}

}  // namespace

bool RestoreRecord(const PackageView& view, uint32_t index, ByteSink* sink, DecodeReport* report,
                   const RecordProgress& progress)
{
    const PackageRecord& r = view.records[index];
    // An unpacked size of zero marks a record stored raw.
    if (r.unpackedSize == 0)
        return CopyRaw(view, r, sink, report, progress);
    ByteSource source = view.source;
    PumpProgress pumped = {&progress, 0};
    // The hook is passed only when progress is set, so an empty callback costs the decoder no pump
    // calls.
    PumpHook hook = {PumpToProgress, &pumped};
    // A context of its own for each restore, so views and threads never share one.
    std::unique_ptr<DecodeContext> context(new DecodeContext);
    *report = DecodeRecord(context.get(), &source, r.dataOffset, sink, r.unpackedSize, r.storedSize,
                           progress ? &hook : nullptr);
    return DecodedExactly(*report, r.unpackedSize, r.storedSize);
}

std::string DamageDetail(const PackageRecord& r, const DecodeReport& report)
{
    // The checks run in order, so a write failure wins over any size mismatch; e.g. storedSize 100
    // with bytesNeeded 120 gives "its stream needs 120 bytes but stores 100".
    if (report.outcome == DECODE_WRITE_FAILED)
        return "could not be written";
    if (report.bytesNeeded > r.storedSize)
        return "its stream needs " + std::to_string(report.bytesNeeded) + " bytes but stores " +
               std::to_string(r.storedSize);
    // This is reached only when the stream fits its stored bytes; output other than unpackedSize
    // is then reported as running past it.
    if (report.produced != r.unpackedSize)
        return "its stream runs past its size of " + std::to_string(r.unpackedSize) + " bytes";
    // The fallthrough, reached when the output size matched but the record still did not restore
    // soundly.
    return "its stream ends after " + std::to_string(report.bytesNeeded) + " of " + std::to_string(r.storedSize) +
           " stored bytes";
}

std::string RecordDamageMessage(const PackageView& view, const std::string& shownAs, uint32_t index,
                                const DecodeReport& report)
{
    return shownAs + ": record " + std::to_string(index) + " (" + RecordFileNameOf(view, index) + ") " +
           DamageDetail(view.records[index], report);
}

int FirstDamagedRecord(const PackageView& view, std::string* detail)
{
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        // A null sink discards the bytes because only the report matters here, and the scan stops
        // at the first damaged record.
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        if (!RestoreRecord(view, i, &sink, &report)) {
            *detail = DamageDetail(view.records[i], report);
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint32_t VerifyRecords(const PackageView& view,
                       const std::function<void(uint64_t done, const std::string& name)>& progress,
                       const std::function<void(const RecordCheck& check)>& checked)
{
    uint32_t damaged = 0;
    uint64_t done = 0;
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        RecordCheck check = {i, RecordFileNameOf(view, i), false, ""};
        ByteSink sink = MakeNullSink();
        DecodeReport report;
        // before is fixed for each record, so the callback reports bytes across the whole package:
        // with a first record of installed size 1000, 300 bytes into the second show as 1300.
        uint64_t before = done;
        RecordProgress step = [&](uint64_t inRecord) { progress(before + inRecord, check.name); };
        // An empty RecordProgress is passed when there is no progress callback, so RestoreRecord
        // sets no pump hook.
        check.sound = RestoreRecord(view, i, &sink, &report, progress ? step : RecordProgress());
        // done advances by the installed size whether or not the record was sound, which keeps the
        // positions reported for later records right.
        done += InstalledSize(&r);
        // A raw record's detail gives its stored size, and a sound decoded one gives the report's
        // produced and needed counts.
        if (r.unpackedSize == 0)
            check.detail = "raw, " + std::to_string(r.storedSize) + " bytes";
        else if (check.sound)
            check.detail = "decoded " + std::to_string(report.produced) + " bytes from " +
                           std::to_string(report.bytesNeeded) + " stored";
        else
            check.detail = DamageDetail(r, report);
        if (!check.sound)
            ++damaged;
        if (checked)
            checked(check);
    }
    return damaged;
}

bool ExtractRecord(const PackageView& view, const std::string& shownAs, uint32_t index, std::vector<uint8_t>* bytes,
                   Failure* failure, const RecordProgress& progress)
{
    // *bytes is cleared on entry and again on failure, so it holds either the whole record or
    // nothing.
    bytes->clear();
    ByteSink sink = {AppendToBytes, bytes};
    DecodeReport report;
    if (RestoreRecord(view, index, &sink, &report, progress))
        return true;
    bytes->clear();
    return Fail(failure, FAULT_DAMAGED, RecordDamageMessage(view, shownAs, index, report));
}
