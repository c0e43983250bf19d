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

// True when Windows would hand the program to the command interpreter
// rather than start it: a batch file, whose name ends in ".bat" or ".cmd"
// in any case. Windows drops dots and blanks at the end of a name, and
// what follows a colon in the last part names a stream of that file, so
// "sign.cmd.", "sign.CMD " and "sign.cmd::$DATA" count too. The
// interpreter reads the arguments as commands again (& | % and quotes),
// which no quoting of an argument vector can prevent.
bool IsWindowsBatchFile(const std::string& program);
