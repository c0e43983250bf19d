// A build as its settings describe it: what the command line's flags and a
// build file's keys fill in, each named in build_settings.cpp. Paths are
// kept as written; the front end that reads them turns them into inputs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "format/playlist.h"
#include "media/picture_shrink.h"
#include "text/text_1252.h"

struct MediaInput {
    std::string path;
    std::string suffix;      // appended to the generated name, e.g. ".MPG"
    uint8_t kindMarker = '_';  // '_' JUK_, 0 JUKE, anything else FILE
    std::string origin;      // where it was asked for, for messages
};

struct BuildSpec {
    std::string stubPath;
    std::string outputPath;
    std::string name;
    std::string nameOrigin = "--name";  // where the name was given, for messages
    std::string licencePath;   // empty: no licence
    std::string screenSaverPath;
    std::string dataPath;
    std::string uninstallerPath;
    std::vector<MediaInput> media;
    uint16_t mediaNumberBase = 1;
    EncodeLevel level = ENCODE_BEST;
    bool storeRaw = false;     // store every record raw
    TextEncoding encoding = TEXT_UTF8;  // of the name, the suffixes and the licence
    std::string signCommand;   // the author's signing tool; empty: nothing is signed
    unsigned signTimeout = 600;  // seconds the signing tool may take for one file
    // A slideshow: the folders (or files) of pictures and sounds, in order.
    std::vector<std::string> picturePaths;
    std::vector<std::string> soundPaths;
    SlideshowSettings slideshow;
    bool skipUnusable = false;  // build without the pictures and sounds that cannot be used
    FitBox fit;                 // pictures larger than this once upright are shrunk to fit (0 x 0: none)
};
