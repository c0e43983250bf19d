// Sizes and limits shared by the installer and the toolkit.
#pragma once
#include <cstdint>

enum : uint32_t {
    PATH_BUFFER_SIZE = 260,      // every path lives in a MAX_PATH buffer
    NAME_FIELD_SIZE = 260,       // screenSaverName field of the manifest
    RECORD_SIZE = 28,            // one PackageRecord
    SUFFIX_FIELD_SIZE = 15,      // nameSuffix field of a record
    MAX_FILE_NAME_LENGTH = 255,  // longest single file-name component
    MANIFEST_FIXED_SIZE = 2 + NAME_FIELD_SIZE + 2,  // header without licence
    PUMP_INTERVAL = 102400,      // output bytes between two message pumps
    RAW_COPY_BLOCK = 2048,       // block size of the raw record copy
    MAX_UNPACKED_SIZE = 0x7FFFFFFFu,  // sizes are counted in signed 32 bits
};

// The resource that carries the manifest inside the installer stub.
#define LASTRES_TYPE_NAME "LASTRES"
#define LASTRES_ID 1000
#define LASTRES_LANGUAGE 1033
