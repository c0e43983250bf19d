// A built installer read into memory, with its manifest decoded.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/manifest.h"
#include "format/pe_locator.h"
#include "signature_table.h"

struct PackageView {
    std::vector<uint8_t> bytes;      // the whole installer file
    ManifestLocation location;
    ManifestHeader header;
    std::string name;                // as stored (Windows-1252), trailing blanks removed
    std::string licence;
    std::vector<PackageRecord> records;
    PackageSummary summary;
    SignatureState signatureState = SIGNATURE_NONE;
    SignatureTable signature;        // the certificate table a signing tool appended
};

// Reads and checks the package in view->bytes. Anything but PACKAGE_OK means
// the package must not be listed as sound or extracted.
PackageStatus ReadPackageView(PackageView* view);

// True for an installer stub that holds no package: its resource walk
// leads to the manifest's place, but everything from there to the end of
// the file is zero (a stub as it was built). Needs view->location, which
// ReadPackageView fills first.
bool HoldsNoPackage(const PackageView& view);

// The file name a record is installed under (record 0 goes to the Windows
// directory, the rest to the data folder), in UTF-8 for this system.
std::string RecordFileNameOf(const PackageView& view, uint32_t index);
