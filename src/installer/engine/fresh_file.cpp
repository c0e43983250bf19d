#include "installer/engine/fresh_file.h"

HANDLE CreateFreshFile(const char* destination)
{
    // A failed delete (no such file, or a folder in the way) is told by the
    // creation that follows.
    DeleteFileA(destination);
    return CreateFileA(destination, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

static size_t HandleWrite(void* context, const void* buffer, size_t n)
{
    HANDLE file = *static_cast<HANDLE*>(context);
    DWORD written = 0;
    if (!WriteFile(file, buffer, static_cast<DWORD>(n), &written, nullptr))
        return 0;
    return written;
}

ByteSink MakeHandleSink(HANDLE* file)
{
    ByteSink sink = {HandleWrite, file};
    return sink;
}
