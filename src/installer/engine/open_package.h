// The installer's way into its own package: a fresh handle on its own
// executable, positioned on the manifest's first byte.
#pragma once
#include <windows.h>

#include "format/byte_source.h"
#include "format/manifest.h"

// Returns a handle positioned on the manifest, or HFILE_ERROR (-1) when the
// executable cannot be opened or its resource walk fails. The caller closes
// the handle with _lclose.
HFILE OpenPackage();

// A byte source over a handle from OpenPackage. The context is the handle.
ByteSource MakeHandleSource(HFILE* file);

// Reads the 260-byte name field into name; leaves it untouched when the
// package cannot be opened or read.
void ReadScreenSaverName(char name[NAME_FIELD_SIZE]);

// Checks the manifest and its record table (not the compressed streams).
PackageStatus CheckOwnPackage(PackageSummary* summary);
