// The author's signing tool, run by the build: on copies of the screen
// saver and the uninstaller before they are packed, and on the finished
// installer. The command names the file with {file} (a tool that signs in
// place) or with {in} and {out} (a tool that writes a signed copy).
#pragma once
#include <string>

#include "builder.h"
#include "exit_status.h"

// Refuses (FAULT_REQUEST) a command that names no file to sign.
bool CheckSigningCommand(const std::string& command, Failure* failure);

// Runs the command on the file; the signed result replaces it. A command
// that fails, or writes no signed copy, is a FAULT_FILE named as shownAs.
bool SignFile(const std::string& command, const std::string& path, const std::string& shownAs, Failure* failure);

// Signs copies of the saver and the uninstaller in a new scratch folder and
// points options at them. The inputs themselves are never changed.
bool SignPackedPrograms(BuildOptions* options, std::string* scratch, Failure* failure);

// Removes the scratch folder, if one was made.
void RemoveScratch(const std::string& scratch);
