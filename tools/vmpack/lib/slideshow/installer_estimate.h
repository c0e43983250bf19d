// What an author sees of a slideshow before building it: each file's
// installed name, the size the installed files take, and about how large
// the installer will be. The names and the data file are the plan's own
// (NameSlideshowFiles); the installer's size is a guess from what such
// files usually keep when packed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/playlist.h"

// One picture or sound as the author added it: its name and size.
struct PlannedFile {
    std::string name;
    uint64_t size = 0;
};

// The sizes of the three programs every slideshow installer packs.
struct SlideshowPrograms {
    uint64_t stub = 0;         // the installer program the package goes into
    uint64_t saver = 0;
    uint64_t uninstaller = 0;
};

struct InstallerEstimate {
    std::vector<std::string> installed[2];  // pictures, sounds: installed names, empty where the build refuses one
    uint64_t installedSize = 0;             // the saver, uninstaller, media and data file once installed
    double installerSize = 0;               // about how large the installer will be, in bytes
};

// The programs are taken at about half their size, BMP pictures and WAV
// sounds at the share such files usually keep, and JPEG, PNG, GIF and
// the other sounds whole (they are compressed already); each file adds
// its record to the manifest.
InstallerEstimate EstimateSlideshowInstaller(const std::vector<PlannedFile>& pictures,
                                             const std::vector<PlannedFile>& sounds,
                                             const SlideshowSettings& settings, uint16_t mediaNumberBase,
                                             const SlideshowPrograms& programs);
