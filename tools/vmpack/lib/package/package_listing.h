// What "vmpack list" shows of an installer, as data: the text listing and
// --json are printed from it, and the browser studio shows it its own way.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "request/exit_status.h"
#include "package/package_view.h"

struct ListedRecord {
    uint32_t index;
    uint32_t offset;
    uint32_t stored;
    uint32_t size;           // as installed
    bool compressed;
    std::string name;        // installed as, UTF-8
    bool windowsFolder;      // record 0 goes to the Windows directory, the rest to the data folder
    int orientation;         // a picture's Exif orientation, 1..8; 0 for a record that is no picture
};

struct PackageListing {
    std::string name;        // UTF-8
    uint32_t licenceLength;
    uint16_t mediaBase;
    uint32_t manifestOffset;
    uint64_t installedSize;    // summed in 64 bits: no declared sizes wrap
    bool isSigned;
    SignatureTable signature;
    std::vector<ListedRecord> records;
    // A slideshow's settings and playlist, as lines (none for another
    // saver's data file).
    std::vector<std::string> playlist;
};

// Lists an opened package after restoring every record: a damaged record
// fails (FAULT_DAMAGED) with a message that names the installer as shownAs.
bool ListPackage(const PackageView& view, const std::string& shownAs, PackageListing* listing, Failure* failure);

// The same listing without restoring every record first, for a caller that
// verifies them itself, one by one with progress (the studio). Only the
// data file is restored, for the playlist.
void DescribePackage(const PackageView& view, PackageListing* listing);

// "<shownAs>: damaged installer: record <i> (<name>) <detail>", the line a
// listing fails with for a record that does not restore soundly.
std::string DamagedRecordMessage(const PackageView& view, const std::string& shownAs, uint32_t index,
                                 const std::string& detail);
