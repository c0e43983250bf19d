// A slideshow build from folders (or files) of pictures and sounds: vmpack
// packs the slideshow screen saver this project builds (found as
// Slideshow.scr beside the stub), the uninstaller (UNINSTAL.exe beside the
// stub unless one is given), and the media and data file slideshow_plan.h
// makes of the files, each folder's files in the order Explorer shows
// them (explorer_view.h); files Explorer does not show and sub-folders are
// skipped, and a note says how many.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "builder.h"
#include "format/naming.h"
#include "slideshow/slideshow_plan.h"

#define SLIDESHOW_SAVER_FILE_NAME "Slideshow.scr"
#define STUB_UNINSTALLER_FILE_NAME "UNINSTAL.exe"


// True when the build asks for a slideshow (--pictures or its INI key).
bool IsSlideshowBuild(const BuildOptions& options);

// A folder's files as Explorer shows them, in its order; the path itself
// when it is a file.
struct FolderListing {
    std::vector<std::string> files;
    std::vector<std::string> hiddenFiles;  // skipped: Thumbs.db and the like, hidden or system files
    std::vector<std::string> subFolders;   // skipped: sub-folders are not searched
};
bool ListSlideshowFiles(const std::string& path, FolderListing* listing, Failure* failure);
using SlideshowLister = std::function<bool(const std::string& path, FolderListing* listing, Failure* failure)>;

// Whether the build's inputs are counted against what an installer holds
// as the slideshow's folders are listed, before any file is read: yes,
// unless photos are shrunk to fit, whose sizes only the plan knows (then
// BuildInstaller counts what the plan kept).
bool CountsInputsWhenListed(const BuildOptions& options);

// Checks the request and fills in the saver, the uninstaller, the media
// records the plan checked (options->plannedMedia, each file found once)
// and the generated data file. Each folder is listed once, by list.
// Refuses (status 1) a --saver, --data
// or --media given with it, sounds without pictures, an empty folder, a
// file that is not a picture it can decode, and more files than the media
// numbering allows, a sound of no kind MCI plays, a picture larger than the
// saver shows; a folder or file it cannot read is status 2. Every file
// that cannot be used is found before the build is refused for them
// (leftOut->refused), or, with options->skipUnusable, left out;
// leftOut->files gets them all, with the sub-folders and hidden files the
// listings skipped and each file given twice (packed once).
bool PrepareSlideshow(BuildOptions* options, SlideshowLeftOut* leftOut, Failure* failure,
                      const SlideshowLister& list = ListSlideshowFiles);
