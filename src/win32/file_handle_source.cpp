/*
 * Adapts a Win32 file handle to ByteSource's read, seek and tell callbacks. The context is a
 * pointer to the caller's HANDLE, and the size is read once at creation.
 */
#include "win32/file_handle_source.h"

static size_t HandleRead(void* context, void* buffer, size_t n)
{
    DWORD read = 0;
    // ReadFile takes a DWORD count. The cap keeps the count in range, so a larger request simply
    // returns a short read.
    if (n > 0x7FFFFFFF)
        n = 0x7FFFFFFF;
    if (!ReadFile(*static_cast<HANDLE*>(context), buffer, static_cast<DWORD>(n), &read, nullptr))
        return 0;
    return read;
}

static bool HandleSeek(void* context, uint64_t position)
{
    LONG high = static_cast<LONG>(position >> 32);
    SetLastError(NO_ERROR);  // a low half of all ones is also a position
    DWORD low = SetFilePointer(*static_cast<HANDLE*>(context), static_cast<LONG>(position & 0xFFFFFFFF), &high,
                               FILE_BEGIN);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

static uint64_t HandleTell(void* context)
{
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(*static_cast<HANDLE*>(context), 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR)
        return 0;
    // A failed query returns 0, which callers cannot tell apart from the start of the file.
    return static_cast<uint64_t>(static_cast<DWORD>(high)) << 32 | low;
}

ByteSource MakeFileHandleSource(HANDLE* file)
{
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(*file, &high);
    // A failed size query gives a size of 0.
    uint64_t size = low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR
                        ? 0
                        : static_cast<uint64_t>(high) << 32 | low;
    ByteSource source = {HandleRead, HandleSeek, HandleTell, size, file};
    return source;
}
