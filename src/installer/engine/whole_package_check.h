// The check a package passes before the installer asks or writes anything.
#pragma once
#include "format/manifest.h"

// The manifest, the record table, and every compressed record decoded to
// nowhere, so that a damaged stream is found before the first byte is
// written rather than half-way through the installation. Leaves the total
// package size in summary.
PackageStatus CheckWholePackage(PackageSummary* summary);
