// The C library's narrow fopen() reads its path in the ANSI code page and
// stops at 260 characters; the wide one, given the extended form, does not.
#include "open_file.h"

#include "windows/wide_paths.h"

FILE* OpenFileToRead(const std::string& path)
{
    return _wfopen(ExtendedPath(path).c_str(), L"rb");
}
