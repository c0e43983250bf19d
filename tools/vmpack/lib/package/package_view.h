// A built installer opened for reading: its manifest decoded, its records
// and signature found. The bytes stay where the caller keeps them and are
// read through a ByteSource (a file, memory, or the slices of a file a
// browser worker hands out), so the view never needs the whole file at once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "request/exit_status.h"
#include "format/byte_source.h"
#include "format/manifest.h"
#include "format/pe_locator.h"
#include "package/signature_table.h"

struct PackageView {
    ByteSource source = {};          // the installer; its context must outlive the view
    ManifestLocation location = {};
    ManifestHeader header = {};
    std::string name;                // as stored (Windows-1252), trailing blanks removed
    std::string licence;
    std::vector<PackageRecord> records;
    PackageSummary summary = {};
    SignatureState signatureState = SIGNATURE_NONE;
    SignatureTable signature;        // the certificate table a signing tool appended
};

// Reads and checks the package. Anything but PACKAGE_OK means the package
// must not be listed as sound or extracted.
PackageStatus ReadPackageView(const ByteSource& source, PackageView* view);

// Reads the package and its signature table; damage, and a stub that holds
// no package, fail with a message that names the installer as shownAs
// (FAULT_DAMAGED or FAULT_NO_PACKAGE).
bool OpenPackage(const ByteSource& source, const std::string& shownAs, PackageView* view, Failure* failure);

// True for an installer stub that holds no package: its resource walk
// leads to the manifest's place, but everything from there to the end of
// the file is zero (a stub as it was built). Needs view->location, which
// ReadPackageView fills first.
bool HoldsNoPackage(const PackageView& view);

// The file name a record is installed under (record 0 goes to the Windows
// directory, the rest to the data folder), in UTF-8.
std::string RecordFileNameOf(const PackageView& view, uint32_t index);
