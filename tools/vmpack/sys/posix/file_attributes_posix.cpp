#include "file_attributes.h"

// A POSIX file system hides files by their leading dot alone, which the
// folder listing already skips.
bool IsHiddenOrSystemFile(const std::string&)
{
    return false;
}
