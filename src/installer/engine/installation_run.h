// The work done inside the "Installing" dialog: one pass over the file
// records, writing each packaged file and logging it.
#pragma once
#include <windows.h>

#include "codec/decoder.h"
#include "format/manifest.h"

enum { DIALOG_INSTALLING = 103, CONTROL_SAVER_LINE = 1001 };

INT_PTR CALLBACK InstallDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

void RunInstallation(HWND dialog);

// Writes one record stored raw, in 2048-byte blocks: complete, stopped for
// an abort, or failed (not created, or not every byte written).
DecodeOutcome CopyRawRecord(HFILE manifest, const PackageRecord* record, const char* destination, char* buffer);
