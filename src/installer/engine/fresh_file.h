// Where a packaged file is written: always a new file of the installer's.
#pragma once
#include <windows.h>

#include "format/byte_source.h"

// Deletes whatever has the destination's name, then creates the file with
// CREATE_NEW, which fails rather than open anything that is still there.
// A handle someone opened on an earlier file of that name, or a second
// name of a file elsewhere, is then never the file written. The handle
// shares nothing; INVALID_HANDLE_VALUE when the file cannot be created.
HANDLE CreateFreshFile(const char* destination);

// A sink writing through a handle; file must outlive it.
ByteSink MakeHandleSink(HANDLE* file);
