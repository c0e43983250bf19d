/*
 * Opens a built installer for reading through a ByteSource. ReadPackageView runs in a fixed order:
 * it locates the manifest and refuses an oversized record table, then lets CheckPackage pass the
 * rest. Next it reads the header, name, licence and records into the view and refuses overlapping
 * records or repeated file names. OpenPackage wraps this with the signature table and turns each
 * status into a failure message, using HoldsNoPackage to tell a blank stub from damage. Each step
 * seeks back to the manifest offset before it reads, since the step before left the position
 * elsewhere.
 */
#include "package/package_view.h"

#include <cstring>
#include <unordered_map>

#include "common/bounded_text.h"
#include "format/naming.h"
#include "package/package_limits.h"
#include "text/text_1252.h"

namespace {

// True when the table holds more records than any build writes. Counts
// no further than one past the limit, and leaves every other fault of the
// table to CheckPackage.
bool HoldsTooManyRecords(ByteSource source, uint32_t manifestOffset)
{
    ManifestHeader header;
    if (!SeekTo(&source, manifestOffset) || ReadManifestHeader(&source, &header) != PACKAGE_OK)
        return false;
    // Up to MAX_PACKAGE_RECORDS + 1 records are read; the table is too long only when every one of
    // them reads cleanly with no end marker, and a bad header or record returns false for
    // CheckPackage to report.
    for (uint32_t count = 0; count <= MAX_PACKAGE_RECORDS; ++count) {
        PackageRecord record;
        bool atEnd = false;
        if (ReadRecord(&source, &record, &atEnd) != PACKAGE_OK || atEnd)
            return false;
    }
    return true;
}

}  // namespace

PackageStatus ReadPackageView(const ByteSource& given, PackageView* view)
{
    view->source = given;
    ByteSource* source = &view->source;
    view->location = ManifestLocation();
    PackageStatus status = LocateManifest(source, &view->location);
    if (status != PACKAGE_OK)
        return status;
    // Before any work on each record: a table of millions would otherwise
    // cost memory and time in every step below.
    if (HoldsTooManyRecords(*source, view->location.manifestOffset)) {
        // The summary is reset, so only badRecord, set to the limit, carries anything.
        view->summary = PackageSummary();
        view->summary.badRecord = MAX_PACKAGE_RECORDS;
        return PACKAGE_TOO_MANY_RECORDS;
    }
    SeekTo(source, view->location.manifestOffset);
    status = CheckPackage(source, &view->summary);
    if (status != PACKAGE_OK)
        return status;
    SeekTo(source, view->location.manifestOffset);
    ReadManifestHeader(source, &view->header);
    char name[NAME_FIELD_SIZE];
    // The stored name field is copied into a local buffer before TrimTrailingBlanks edits it in
    // place.
    std::memcpy(name, view->header.screenSaverName, NAME_FIELD_SIZE);
    TrimTrailingBlanks(name);
    view->name = name;
    // The licence is sized from the header before it is read, and it is read from two bytes past
    // the manifest start.
    view->licence.assign(view->header.licenceLength, '\0');
    if (!SeekTo(source, view->location.manifestOffset + 2) ||
        !ReadExact(source, &view->licence[0], view->licence.size()))
        return PACKAGE_TRUNCATED;
    // The header is read again only to leave the source just past it, where ReadRecord takes up
    // the record table.
    SeekTo(source, view->location.manifestOffset);
    ReadManifestHeader(source, &view->header);
    view->records.clear();
    for (;;) {
        PackageRecord record;
        bool atEnd = false;
        // ReadRecord's status is not checked here: CheckPackage has already passed the table, and
        // the loop stops at the end marker.
        ReadRecord(source, &record, &atEnd);
        if (atEnd)
            break;
        view->records.push_back(record);
    }
    std::vector<StoredExtent> extents;
    for (uint32_t i = 0; i < view->records.size(); ++i) {
        const PackageRecord& r = view->records[i];
        // End offsets are summed in 64 bits, so an offset near 4 GiB plus its size cannot wrap and
        // hide an overlap.
        extents.push_back({r.dataOffset, uint64_t(r.dataOffset) + r.storedSize, i});
    }
    status = FindOverlappingRecords(extents.data(), extents.size(), &view->summary.badRecord);
    if (status != PACKAGE_OK)
        return status;
    // Two files of one name (Windows ignores case) would be written one
    // over the other; the builder never packs them.
    std::unordered_map<std::string, uint32_t> names;
    for (uint32_t i = 0; i < view->records.size(); ++i) {
        char name[PATH_BUFFER_SIZE];
        // A record whose name cannot be formed is skipped, since it cannot clash.
        if (!RecordFileName(i, &view->records[i], view->header.mediaNumberBase, view->name.c_str(), name,
                            sizeof name))
            continue;
        // Names are keyed upper-cased, so "Photo.jpg" and "PHOTO.JPG" clash, and badRecord is the
        // later of the two.
        if (!names.emplace(UpperWindows1252(name), i).second) {
            view->summary.badRecord = i;
            return PACKAGE_REPEATED_NAME;
        }
    }
    return PACKAGE_OK;
}

bool OpenPackage(const ByteSource& source, const std::string& shownAs, PackageView* view, Failure* failure)
{
    PackageStatus status = ReadPackageView(source, view);
    if (status == PACKAGE_OK) {
        // The manifest ends after its fixed part, the licence, one RECORD_SIZE entry per record
        // and one more for the end marker; 64 bits keep the sum from wrapping.
        uint64_t manifestEnd = static_cast<uint64_t>(view->location.manifestOffset) + MANIFEST_FIXED_SIZE +
                               view->header.licenceLength + (view->records.size() + 1) * uint64_t(RECORD_SIZE);
        // Only a damaged table fails; a package with no table and one with a table both open.
        view->signatureState = ReadSignatureTable(&view->source, manifestEnd, view->records, &view->signature);
        if (view->signatureState != SIGNATURE_DAMAGED)
            return true;
        return Fail(failure, FAULT_DAMAGED,
                    shownAs + ": damaged installer: its signature's certificate table lies past the end of the "
                              "file or over the package");
    }
    // Any failed read is first tested for a stub as built, which is reported as holding no package
    // rather than as damage.
    if (HoldsNoPackage(*view))
        return Fail(failure, FAULT_NO_PACKAGE,
                    shownAs + ": holds no package: an installer stub as it was built, before vmpack build");
    std::string where;
    // Statuses at or after PACKAGE_DATA_PAST_END in the enum name a record, so badRecord is shown
    // for them.
    if (status == PACKAGE_TOO_MANY_RECORDS)
        where = " (more than " + std::to_string(MAX_PACKAGE_RECORDS) + ")";
    else if (status >= PACKAGE_DATA_PAST_END)
        where = " (record " + std::to_string(view->summary.badRecord) + ")";
    return Fail(failure, FAULT_DAMAGED, shownAs + ": damaged installer: " + PackageStatusText(status) + where);
}

bool HoldsNoPackage(const PackageView& view)
{
    ByteSource source = view.source;
    uint32_t start = view.location.manifestOffset;
    // When the manifest offset equals the file size nothing follows, the loop never runs and the
    // answer is true.
    if (start == 0 || start > source.size || !SeekTo(&source, start))
        return false;
    uint8_t block[1 << 14];
    // The tail is scanned in 16 KiB blocks so it never has to be in memory at once; any nonzero
    // byte or short read answers false.
    for (uint64_t left = source.size - start; left > 0;) {
        size_t n = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
        if (!ReadExact(&source, block, n))
            return false;
        for (size_t i = 0; i < n; ++i)
            if (block[i] != 0)
                return false;
        left -= n;
    }
    return true;
}

std::string RecordFileNameOf(const PackageView& view, uint32_t index)
{
    // An empty string stands for a record whose name cannot be formed.
    char name[PATH_BUFFER_SIZE];
    if (!RecordFileName(index, &view.records[index], view.header.mediaNumberBase,
                        view.name.c_str(), name, sizeof name))
        return std::string();
    return Windows1252ToUtf8(name);
}
