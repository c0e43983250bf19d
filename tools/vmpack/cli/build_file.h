// A build described in a build file (request/build_file.h) instead of (or
// besides) flags: read from disk, with relative paths taken from the
// file's folder.
#pragma once
#include <string>

#include "builder.h"
#include "request/build_settings.h"

// Fills options from the file (flags given on the command line are applied
// afterwards, so they win). On failure the message names the file and line.
bool LoadBuildManifest(const std::string& path, BuildOptions* options, Failure* failure);
