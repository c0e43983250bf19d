// Restores one compressed record from the installer's own executable.
#pragma once
#include <windows.h>

#include "codec/decoder.h"

// 1 when the decode ran (also when aborted), 0 when the module's file name
// is unavailable or a file could not be opened. outcome tells the caller
// whether the destination was written whole.
int ExtractPackedFile(HINSTANCE module, DWORD dataOffset, DWORD unpackedSize, DWORD storedSize,
                      const char* destination, DecodeOutcome* outcome);
