// Builds an installer in memory: the stub up to its "LASTRES" data, then the
// manifest, then every packaged file's stored bytes back to back.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "build_request.h"

// Names and the licence are stored as Windows-1252, the licence with CR LF
// line ends. Checks everything before it encodes; *installer is filled only
// on success. With a signing hook, the saver and the uninstaller are
// packed signed and the installer is signed last, then read back: one that
// is not signed and whole afterwards is refused (FAULT_DAMAGED).
bool BuildPackage(const BuildRequest& request, std::vector<uint8_t>* installer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks = BuildCallbacks());

// The suffix a media file gets by default: its extension in upper case.
std::string DefaultMediaSuffix(const std::string& path);
