// A ByteSource over a Win32 file handle the caller opened for reading and
// keeps open while the source is in use.
#pragma once
#include <windows.h>

#include "format/byte_source.h"

ByteSource MakeFileHandleSource(HANDLE* file);
