#include "companion_files.h"

// The Linux toolkit is installed alone (a binary and its manual page), so
// every input is named by the build.
std::string CompanionFilePath(const std::string&)
{
    return std::string();
}
