// The command line as UTF-8 strings, the program's name first.
#pragma once
#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
