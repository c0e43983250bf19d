// The vmpack subcommands. Each returns the process exit status; errors are
// printed once, on stderr, as "vmpack: <file>: <what is wrong>".
#pragma once
#include <string>
#include <vector>

#include "builder.h"

enum ExitStatus {
    EXIT_OK = 0,
    EXIT_USAGE = 1,    // the command line was wrong
    EXIT_DAMAGED = 2,  // damaged input, or an input/output error
};

int RunBuild(const BuildOptions& options);
int RunList(const std::string& installer, bool json);
int RunExtract(const std::string& installer, const std::string& folder,
               const std::vector<std::string>& patterns, bool overwrite);
int RunVerify(const std::string& installer);

// Prints "vmpack: <message>" on stderr and returns the status.
int Fail(int status, const std::string& message);
