// What a build is made of, every input as bytes: the command line gathers
// them from files, the browser studio from what the author dropped. Each
// input keeps the name the author gave it, which messages show as given.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "exit_status.h"
#include "text_1252.h"

struct NamedBytes {
    std::string name;            // as the author gave it (a path as typed), for messages
    std::vector<uint8_t> bytes;
    // Not empty when the bytes could not be gathered: the message (a
    // FAULT_FILE), reported when the build comes to this input, so checks
    // that come earlier still speak first.
    std::string unreadable;
};

struct MediaBytes {
    NamedBytes file;
    std::string suffix;      // appended to the generated name, e.g. ".MPG"
    uint8_t kindMarker;      // '_' JUK_, 0 JUKE, anything else FILE
    std::string origin;      // where it was asked for, for messages
};

struct BuildRequest {
    NamedBytes stub;
    NamedBytes saver;
    NamedBytes data;
    NamedBytes uninstaller;
    NamedBytes licence;        // an empty name: no licence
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
};

enum SignedProgram { SIGN_SAVER, SIGN_UNINSTALLER, SIGN_INSTALLER };

struct BuildCallbacks {
    // How far the encoding has come, in input bytes, and the name of the
    // input being encoded ("" once all are done). May be empty.
    std::function<void(uint64_t done, uint64_t total, const std::string& label)> progress;
    // Signs a program: the saver and the uninstaller before they are
    // packed, then the finished installer. Puts the signed bytes in
    // *signedBytes, or fills *failure and returns false. Empty: nothing is
    // signed.
    std::function<bool(SignedProgram which, const NamedBytes& program, std::vector<uint8_t>* signedBytes,
                       Failure* failure)>
        sign;
};
