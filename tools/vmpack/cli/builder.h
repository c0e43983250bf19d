// vmpack build: the options as the command line and INI file give them,
// turned into a build request of bytes and written out.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "build_package.h"
#include "format/constants.h"
#include "format/playlist.h"
#include "package_limits.h"
#include "progress.h"
#include "request/build_spec.h"

// The settings (request/build_spec.h) and what the command line adds.
struct BuildOptions : BuildSpec {
    std::string iniPath;       // the INI file the build was read from, if any
    // For media[i], where given: the slideshow picture is made a JPEG as
    // it is read (photo_conversion.h).
    std::vector<PhotoConversion> conversions;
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

// Inputs that together come to more than this cannot make an installer
// (its offsets count in signed 32 bits). They are counted as they are on
// disk, before compression.
const uint64_t kLargestBuildInputs = 0x7FFFFFFF;

// Sums the sizes of the build's inputs from the file system and refuses
// (FAULT_REQUEST) inputs that together cannot fit in an installer, before
// any is read. An input that cannot be opened, or is larger than its own
// limit, is left out of the sum: it is refused on its own when gathered.
bool CheckInputsFit(const BuildOptions& options, Failure* failure);

