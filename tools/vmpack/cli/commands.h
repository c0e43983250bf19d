// The vmpack subcommands. Each returns the process exit status; errors are
// printed once, on stderr, as "vmpack: <file>: <what is wrong>".
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "builder.h"
#include "request/exit_status.h"

// Prints "vmpack: <message>" on stderr and returns the exit status.
int Report(const Failure& failure);

// Runs a whole command and returns its exit status. Running out of memory
// anywhere in it (std::bad_alloc) ends it with status 2 and a plain message,
// never an abort, and the signing folder, if one is left, is removed.
int RunCommand(const std::function<int()>& command);

// quiet: no progress bar and no listing; errors are still printed.
int RunBuild(const BuildOptions& options, bool quiet = false);
int RunList(const std::string& installer, bool json, bool quiet = false);
int RunExtract(const std::string& installer, const std::string& folder, const std::vector<std::string>& patterns,
               bool overwrite, bool quiet = false);
int RunVerify(const std::string& installer, bool quiet = false);
