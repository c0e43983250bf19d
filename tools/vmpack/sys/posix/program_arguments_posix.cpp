/*
 * Takes the arguments exactly as main received them, argv[0] included, with no conversion.
 */
#include "program_arguments.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}
