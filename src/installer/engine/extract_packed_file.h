// Restores one compressed record from the installer's own executable.
#pragma once
#include <windows.h>

#include "codec/decoder.h"

// The one decoder state of the installer process, shared by the whole-
// package check and every extraction (one at a time, on the only thread).
extern DecodeContext g_decoder;

// 1 when the decode ran (also when aborted), 0 when the module's file name
// is unavailable or a file could not be opened. outcome tells the caller
// whether the destination was written whole.
int ExtractPackedFile(HINSTANCE module, DWORD dataOffset, DWORD unpackedSize, DWORD storedSize,
                      const char* destination, DecodeOutcome* outcome);
