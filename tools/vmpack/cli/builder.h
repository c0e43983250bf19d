// vmpack build: the options as the command line and INI file give them,
// turned into a build request of bytes and written out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/build_package.h"
#include "format/constants.h"
#include "format/playlist.h"
#include "package/package_limits.h"
#include "progress.h"
#include "request/build_spec.h"

// The settings (request/build_spec.h) and what the command line adds.
struct BuildOptions : BuildSpec {
    std::string iniPath;       // the INI file the build was read from, if any
    // What the slideshow plan made of them (slideshow_input.h): the media
    // records it checked, handed to the build as they are, after media.
    std::vector<MediaBytes> plannedMedia;
    std::string generatedData;  // the data file's bytes, when vmpack wrote it
};

// Checks that the output is none of the inputs, gathers every input file
// into a request for BuildPackage (see build_package.h), signs through the
// signing tool when the build names one, and writes the installer through
// a temporary file that replaces the output only when complete. Nothing is
// written when it fails. Progress, when given, follows the encoding.
bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, Failure* failure,
                    Progress* progress = nullptr);

// The request BuildPackage takes: every file the options name, as inputs
// read when the build comes to them (a file that cannot be opened carries
// its failure, reported in turn).
BuildRequest GatherBuildRequest(const BuildOptions& options);

// A file as a build input: found and sized now, opened only when the build
// reads it. One that cannot be opened carries why, and so does one larger
// than limit (by default: more than a packaged file may hold).
NamedInput GatherFile(const std::string& path, uint64_t limit = MAX_UNPACKED_SIZE);

// A writer over a file opened for binary writing; failures name shownPath.
InstallerWriter MakeFileWriter(FILE* file, const std::string& shownPath);

// The largest licence file read (see package_limits.h).
const uint64_t kLongestLicenceFile = MAX_LICENCE_FILE_SIZE;

// Refuses (FAULT_REQUEST) inputs that together cannot fit in an installer,
// from the sizes they were gathered with, before any is read
// (package/inputs_fit.h): the request's, and listed more bytes of files
// not in it yet (a slideshow's, as its folders are listed). A slideshow
// that does not fit is told that --fit may bring its photos under.
bool CheckInputsFit(const BuildOptions& options, const BuildRequest& request, uint64_t listed, Failure* failure);

