// The author's signing tool, run by the build on the bytes of the screen
// saver and the uninstaller before they are packed, and on the finished
// installer before it takes its name. The tool only ever sees copies in a
// private scratch folder, under names vmpack chooses, given to it as words
// of an argument vector: no shell reads the command, and no name from the
// build's paths reaches the tool at all.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "request/build_request.h"
#include "request/exit_status.h"
#include "progress.h"

// How long the tool may run on one file unless --sign-timeout says otherwise.
const unsigned kDefaultSignTimeout = 600;

struct SigningTool {
    std::string command;             // as the author gave it, for messages
    std::vector<std::string> words;  // the command split into words once
    bool inPlace = false;            // {file}, rather than {in} and {out}
    unsigned timeoutSeconds = kDefaultSignTimeout;
    std::string scratch;             // the private folder, while it exists
    Progress* progress = nullptr;    // ended before the tool runs on the installer
};

// Splits and checks the command (FAULT_REQUEST when it names no file to
// sign, or has an unclosed quote). Runs nothing and makes no folder.
bool PrepareSigningTool(const std::string& command, unsigned timeoutSeconds, SigningTool* tool, Failure* failure);

// Signs the program's bytes through a copy in the scratch folder (made on
// first use). The signed copy replaces *bytes only when it reads back as a
// Windows program with a certificate table; a tool that fails, runs past
// its time, writes nothing or writes something else is a FAULT_FILE or
// FAULT_DAMAGED named as shownAs.
bool SignProgramBytes(SigningTool* tool, SignedProgram which, const std::string& shownAs,
                      std::vector<uint8_t>* bytes, Failure* failure);

// The build's signing hook (see build_request.h): each program, the
// installer too, is signed as a copy of its bytes, so an input is never
// changed and the output is written only once it is signed and checked.
bool SignForBuild(SigningTool* tool, SignedProgram which, const NamedBytes& program,
                  std::vector<uint8_t>* signedBytes, Failure* failure);

// Removes the scratch folder, if one was made. Safe to call twice.
void EndSigning(SigningTool* tool);
