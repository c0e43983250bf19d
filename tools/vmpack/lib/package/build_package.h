// Builds an installer: the stub up to its "LASTRES" data, then the
// manifest, then every packaged file's stored bytes back to back.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "request/build_request.h"

// Names and the licence are stored as Windows-1252, the licence with CR LF
// line ends. Checks everything it can before it reads any input's bytes,
// then reads the inputs one at a time and writes the installer through the
// writer as it goes (see InstallerWriter): a failure may leave part of it
// written, for the front end to throw away. With a signing hook, the saver
// and the uninstaller are packed signed; the installer is not signed here.
bool BuildPackage(const BuildRequest& request, const InstallerWriter& writer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks = BuildCallbacks());

// The same build a step at a time, for a front end that must get back to
// its own loop between files (the studio's worker, whose reads leave
// garbage only its loop collects, and whose Cancel is seen there). A step
// packs one record, or encodes one piece (1 MiB) of a record that
// compresses, so a large file shows progress and can be left inside it.
// BuildPackage is StartBuild, then PackNextRecord until *more is false,
// then FinishBuild. The request, the
// writer and the callbacks must outlive the session; after a failure the
// session is only thrown away.
struct BuildState;
struct BuildSession {
    BuildSession();
    ~BuildSession();
    std::unique_ptr<BuildState> state;
};
bool StartBuild(const BuildRequest& request, const InstallerWriter& writer, const BuildCallbacks& callbacks,
                BuildSession* session, Failure* failure);
bool PackNextRecord(BuildSession* session, bool* more, Failure* failure);
bool FinishBuild(BuildSession* session, std::vector<BuiltRecord>* built, Failure* failure);

// The same build in memory: *installer and *built are filled only on
// success. With a signing hook, the installer is signed last, then read
// back: one that is not signed and whole afterwards is refused
// (FAULT_DAMAGED).
bool BuildPackage(const BuildRequest& request, std::vector<uint8_t>* installer, std::vector<BuiltRecord>* built,
                  Failure* failure, const BuildCallbacks& callbacks = BuildCallbacks());

// Reads a signed installer back: it must be signed and read as built, every
// record sound (FAULT_DAMAGED otherwise, naming it as shownAs).
bool CheckSignedInstaller(const ByteSource& installer, const std::string& shownAs, Failure* failure);

// The suffix a media file gets by default: its extension in upper case.
std::string DefaultMediaSuffix(const std::string& path);
