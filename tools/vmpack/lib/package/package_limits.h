// How much one package may hold. Every build stays within these limits, so
// a reader refuses anything larger as damage before it spends any work on
// one record, and the studio refuses a project no build could make.
#pragma once
#include <cstdint>

#include "format/naming.h"

enum : uint32_t {
    // Media numbers have four digits, so every media file keeps a short
    // (8.3) name of its own: 0000 to 9999 at most, from the lowest base.
    LAST_MEDIA_NUMBER = 9999,
    MAX_MEDIA_FILES = LAST_MEDIA_NUMBER + 1,
    // The saver, its data file and the uninstaller, then the media files.
    MAX_PACKAGE_RECORDS = RECORD_FIRST_MEDIA + MAX_MEDIA_FILES,
    // The largest build (INI) file read: one naming every media file in a
    // [media] section of three full lines fits.
    MAX_BUILD_FILE_SIZE = 8u << 20,
    // Each stored licence byte comes from at most three bytes of UTF-8,
    // after a byte-order mark: a larger licence file cannot fit in the
    // 65535 bytes the manifest stores.
    MAX_LICENCE_FILE_SIZE = 3 * 0xFFFFu + 3,
};
