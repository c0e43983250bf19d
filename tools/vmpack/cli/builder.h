// Builds an installer: the stub up to its "LASTRES" data, then the manifest,
// then every packaged file's stored bytes back to back.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "format/playlist.h"
#include "exit_status.h"
#include "progress.h"
#include "text_1252.h"

struct MediaInput {
    std::string path;
    std::string suffix;      // appended to the generated name, e.g. ".MPG"
    uint8_t kindMarker;      // '_' JUK_, 0 JUKE, anything else FILE
    std::string origin;      // where it was asked for, for messages
};

struct BuildOptions {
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
    std::string iniPath;       // the INI file the build was read from, if any
    TextEncoding encoding = TEXT_UTF8;  // of the name, the suffixes and the licence
    std::string signCommand;   // the author's signing tool; empty: nothing is signed
    unsigned signTimeout = 600;  // seconds the signing tool may take for one file
    // A slideshow (--pictures): vmpack packs its own saver and the data file
    // it writes (slideshow_input.h turns these into the fields above).
    std::vector<std::string> picturePaths;  // folders or files, in order
    std::vector<std::string> soundPaths;
    SlideshowSettings slideshow;
    std::string generatedData;  // the data file's bytes, when vmpack wrote it
};

struct BuiltRecord {
    std::string source;
    uint32_t storedSize;
    uint32_t unpackedSize;     // 0 when stored raw
};

// Which program a signing hook is given.
enum SignedProgram { SIGN_SAVER, SIGN_UNINSTALLER, SIGN_INSTALLER };

// Replaces a program's bytes with their signed form; shownAs names the
// program in messages. False (with the failure) when it cannot.
using SignHook = std::function<bool(SignedProgram which, const std::string& shownAs, std::vector<uint8_t>* bytes,
                                    Failure* failure)>;

// Names and the licence are stored as Windows-1252, the licence with CR LF
// line ends. Checks everything before it encodes, then writes the installer through a
// temporary file that replaces the output only when complete. Nothing is
// written when it fails. Progress, when given, follows the encoding. A sign
// hook, when given, signs the saver and the uninstaller as they are read
// and the whole installer before it is written.
bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, Failure* failure,
                    Progress* progress = nullptr, const SignHook& sign = nullptr);

// The suffix a media file gets by default: its extension in upper case.
std::string DefaultMediaSuffix(const std::string& path);
