// The orientation a packaged picture records (a JPEG's Exif tag), read
// from the file its record restores by the saver's own segment walk, so an
// author sees it in the listing without Windows.
#pragma once
#include <cstdint>

#include "package/package_view.h"

// 1..8 for a picture record (kind marker 'P'); 1 for a picture that
// records none, or whose segments cannot be restored up to its Exif; 0
// for any other record.
int PictureRecordOrientation(const PackageView& view, uint32_t index);
