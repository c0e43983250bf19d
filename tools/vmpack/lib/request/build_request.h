// What a build is made of: every input as a reader the build opens when it
// comes to it (build_input.h); the command line backs them with files, the
// browser studio with what the author dropped. Each input keeps the name
// the author gave it, which messages show as given. The installer goes out
// through a writer, one record at a time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/build_input.h"
#include "codec/encoder.h"
#include "request/exit_status.h"
#include "media/picture_shrink.h"
#include "text/text_1252.h"

// A program as the signing hook sees it: its bytes, whole.
struct NamedBytes {
    std::string name;            // as the author gave it (a path as typed), for messages
    std::vector<uint8_t> bytes;
};

// A slideshow picture the build makes into a JPEG (photo_conversion.h)
// as it reads it: a HEIC, WebP or AVIF photo, or one larger than the box.
struct PhotoConversion {
    bool convert = false;
    FitBox fit;              // 0 x 0: kept at its size
    // Not 0: a JPEG too large to be checked whole before the build; its
    // end-of-image marker is looked for from this offset as it is read.
    uint64_t jpegEndFrom = 0;
};

struct MediaBytes {
    NamedInput file;
    std::string suffix;      // appended to the generated name, e.g. ".MPG"
    uint8_t kindMarker;      // '_' JUK_, 0 JUKE, anything else FILE
    std::string origin;      // where it was asked for, for messages
    PhotoConversion conversion;
};

struct BuildRequest {
    NamedInput stub;
    NamedInput saver;
    NamedInput data;
    NamedInput uninstaller;
    NamedInput licence;        // an empty name: no licence
    std::string name;          // the screen-saver name, as typed
    std::string nameOrigin = "--name";  // where the name was given, for messages
    std::vector<MediaBytes> media;
    uint16_t mediaNumberBase = 1;
    EncodeLevel level = ENCODE_BEST;
    bool storeRaw = false;     // store every record raw
    TextEncoding encoding = TEXT_UTF8;  // of the name, the suffixes and the licence
    std::string outputName;    // the installer, as messages name it
};

struct BuiltRecord {
    std::string source;
    uint32_t storedSize;
    uint32_t unpackedSize;     // 0 when stored raw
    std::string note;          // what was done to a picture: "converted from HEIC, shrunk from 8000x6000 to 3840x2880"
    uint32_t convertedSize;    // a converted picture's JPEG, in bytes; 0 when not converted
};

enum SignedProgram { SIGN_SAVER, SIGN_UNINSTALLER, SIGN_INSTALLER };

struct BuildCallbacks {
    // How far the encoding has come, in input bytes, and the name of the
    // input being encoded ("" once all are done). May be empty.
    std::function<void(uint64_t done, uint64_t total, const std::string& label)> progress;
    // Signs a program: the saver and the uninstaller before they are
    // packed (each read whole for it), then the finished installer when it
    // is built in memory (a front end that writes the installer elsewhere
    // signs it there and checks it with CheckSignedInstaller). Puts the
    // signed bytes in *signedBytes, or fills *failure and returns false.
    // Empty: nothing is signed.
    std::function<bool(SignedProgram which, const NamedBytes& program, std::vector<uint8_t>* signedBytes,
                       Failure* failure)>
        sign;
};

// Where the installer goes. Every byte of it is written once: the stub's
// part from offset 0 first, then each record's stored bytes in order, then
// any padding; the manifest and its record table, whose sizes are known
// only once every record is encoded, come last, at their place after the
// stub's part. A file seeks there; the studio keeps the parts and places
// them by offset. A failed build leaves what was written for the front end
// to throw away.
struct InstallerWriter {
    std::function<bool(uint64_t offset, const uint8_t* bytes, size_t n, Failure* failure)> write;
};
