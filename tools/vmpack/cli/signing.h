// The author's signing tool, run by the build: on copies of the screen
// saver and the uninstaller before they are packed, and on the finished
// installer. The command names the file with {file} (a tool that signs in
// place) or with {in} and {out} (a tool that writes a signed copy).
#pragma once
#include <string>

#include <cstdint>
#include <vector>

#include "builder.h"
#include "exit_status.h"

// Refuses (FAULT_REQUEST) a command that names no file to sign.
bool CheckSigningCommand(const std::string& command, Failure* failure);

// Runs the command on the file; the signed result replaces it. A command
// that fails, or writes no signed copy, is a FAULT_FILE named as shownAs.
bool SignFile(const std::string& command, const std::string& path, const std::string& shownAs, Failure* failure);

// A build's signing: the scratch folder the program copies are signed in,
// and whether the installer has been written (it is signed in place).
struct SigningSession {
    std::string command;
    std::string output;        // the installer's path
    Progress* progress;        // ended before the tool runs on the installer
    std::string scratch;       // made when the first program is signed
    bool outputWritten;
};

// The build's signing hook (see build_request.h). The saver and the
// uninstaller are signed as copies in a scratch folder (the inputs are never
// changed); the installer is written to the output and signed there.
bool SignForBuild(SigningSession* session, SignedProgram which, const NamedBytes& program,
                  std::vector<uint8_t>* signedBytes, Failure* failure);

// Removes the scratch folder, and the output when the build failed after
// writing it.
void EndSigning(SigningSession* session, bool built);
