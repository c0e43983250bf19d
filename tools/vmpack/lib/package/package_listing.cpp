/*
 * Builds the data an installer listing is printed from. ListPackage first restores every record
 * through FirstDamagedRecord and fails on the first damaged one. DescribePackage copies the
 * header, location, summary and signature and makes one entry per record. The playlist comes last
 * because PlaylistOf needs the listed names: it restores only the data file into a string capped
 * one byte past the playlist limit, then hands it and those names to PlaylistListing.
 */
#include "package/package_listing.h"

#include "format/naming.h"
#include "format/playlist.h"
#include "package/package_records.h"
#include "media/picture_orientation.h"
#include "slideshow/playlist_listing.h"
#include "text/text_1252.h"

namespace {

// Keeps at most one byte more than a playlist may hold: enough to tell
// that a data file is too large, whatever size its record declares.
size_t AppendUpToPlaylistLimit(void* context, const void* buffer, size_t n)
{
    std::string* data = static_cast<std::string*>(context);
    // data never grows past the limit plus one, so room cannot wrap below zero; returning fewer
    // bytes than n tells the restore that the sink took no more.
    size_t room = PLAYLIST_MAX_FILE_SIZE + 1 - data->size();
    size_t kept = n < room ? n : room;
    data->append(static_cast<const char*>(buffer), kept);
    return kept;
}

// A slideshow's playlist, read from its data file (record 1).
std::vector<std::string> PlaylistOf(const PackageView& view, const std::vector<ListedRecord>& records)
{
    if (view.records.size() <= RECORD_DATA_FILE)
        return {};
    std::string data;
    ByteSink sink = {AppendUpToPlaylistLimit, &data};
    DecodeReport report;
    // A failed restore is dropped only while the data is within the limit; one that stopped
    // because the cap was reached still goes on to PlaylistListing.
    if (!RestoreRecord(view, RECORD_DATA_FILE, &sink, &report) && data.size() <= PLAYLIST_MAX_FILE_SIZE)
        return {};
    std::vector<std::string> names;
    for (const ListedRecord& r : records)
        names.push_back(r.name);
    return PlaylistListing(data, names[RECORD_DATA_FILE], names);
}

}  // namespace

std::string DamagedRecordMessage(const PackageView& view, const std::string& shownAs, uint32_t index,
                                 const std::string& detail)
{
    return shownAs + ": damaged installer: record " + std::to_string(index) + " (" + RecordFileNameOf(view, index) +
           ") " + detail;
}

bool ListPackage(const PackageView& view, const std::string& shownAs, PackageListing* listing, Failure* failure)
{
    std::string detail;
    int damaged = FirstDamagedRecord(view, &detail);
    if (damaged >= 0)
        return Fail(failure, FAULT_DAMAGED, DamagedRecordMessage(view, shownAs, damaged, detail));
    DescribePackage(view, listing);
    return true;
}

void DescribePackage(const PackageView& view, PackageListing* listing)
{
    listing->name = Windows1252ToUtf8(view.name);
    listing->licenceLength = view.header.licenceLength;
    listing->mediaBase = view.header.mediaNumberBase;
    listing->manifestOffset = view.location.manifestOffset;
    listing->installedSize = view.summary.totalSize;
    listing->isSigned = view.signatureState == SIGNATURE_PRESENT;
    listing->signature = view.signature;
    listing->records.clear();
    for (uint32_t i = 0; i < view.records.size(); ++i) {
        const PackageRecord& r = view.records[i];
        // compressed is read from a nonzero unpackedSize, which marks a decoded record, and only
        // record 0 is flagged for the Windows folder.
        listing->records.push_back({i, r.dataOffset, r.storedSize, InstalledSize(&r), r.unpackedSize != 0,
                                    RecordFileNameOf(view, i), i == 0, PictureRecordOrientation(view, i)});
    }
    listing->playlist = PlaylistOf(view, listing->records);
}
