// One argument as Windows programs read it back from their command line
// (the rules CommandLineToArgvW and the C runtime follow), so a program
// started with CreateProcessW receives exactly the words it was given.
#pragma once
#include <string>
#include <vector>

// The argument itself when it holds no blank, tab or quote (and is not
// empty); otherwise in quotes, with backslashes doubled where they come
// before a quote or the closing quote, and each quote escaped.
std::string QuoteWindowsArgument(const std::string& argument);

// The whole command line: the program, then each argument, separated by
// one blank. The program (a path, which cannot hold a quote) is quoted as a
// whole when it holds a blank.
std::string WindowsCommandLine(const std::vector<std::string>& words);
