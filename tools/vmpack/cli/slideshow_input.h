// A slideshow build from folders (or files) of pictures and sounds: vmpack
// packs the slideshow screen saver this project builds (found as
// Slideshow.scr beside the stub), the uninstaller (UNINSTAL.exe beside the
// stub unless one is given), and the media and data file slideshow_plan.h
// makes of the files, each folder's files in byte order of their names
// (names that start with "." are skipped).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "builder.h"
#include "format/naming.h"
#include "slideshow_plan.h"

#define SLIDESHOW_SAVER_FILE_NAME "Slideshow.scr"
#define STUB_UNINSTALLER_FILE_NAME "UNINSTAL.exe"


// True when the build asks for a slideshow (--pictures or its INI key).
bool IsSlideshowBuild(const BuildOptions& options);

// Checks the request and fills in the saver, the uninstaller, the media
// records and the generated data file. Refuses (status 1) a --saver, --data
// or --media given with it, sounds without pictures, an empty folder, a
// file that is not a picture it can decode, and more files than the media
// numbering allows; a folder or file it cannot read is status 2.
bool PrepareSlideshow(BuildOptions* options, Failure* failure);

// The files of a folder (or the path itself when it is a file), sorted.
bool ListSlideshowFiles(const std::string& path, std::vector<std::string>* files, Failure* failure);
