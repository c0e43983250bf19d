/*
 * Tells whether Windows marks a path hidden or system; a path whose attributes cannot be read is
 * neither.
 */
#include "file_attributes.h"

#include <windows.h>

#include "wide_paths.h"

bool IsHiddenOrSystemFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesW(ExtendedPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}
