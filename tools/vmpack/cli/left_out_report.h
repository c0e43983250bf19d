// What a slideshow build leaves out, printed on stderr as one report
// grouped by reason (unusable_files.h): each group's caption, then its
// first files, and how many more, so thousands of files take a few lines.
#pragma once
#include <cstdio>
#include <vector>

#include "slideshow/unusable_files.h"

// How many files of a group are named.
const size_t LEFT_OUT_NAMES_SHOWN = 10;

// The report's lines, without a trailing newline. refused: the build stops
// for the files that cannot be used; otherwise they were left out. A build
// stopped by one file alone is refused by that file's own line (the
// report then holds only what was skipped).
std::vector<std::string> LeftOutReport(const std::vector<UnusableFile>& files, bool refused);

// The line that refuses a build stopped by several files, after the report.
std::string RefusalAfterReport(const std::vector<UnusableFile>& files);
