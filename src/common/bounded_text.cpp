/*
 * Fixed-buffer string helpers that refuse, rather than truncate, text that would not fit.
 */
#include "common/bounded_text.h"

#include <cstring>

bool AppendText(char* buffer, size_t size, const char* text)
{
    size_t have = std::strlen(buffer);
    size_t add = std::strlen(text);
    if (have + add + 1 > size)
        return false;
    // Copying add + 1 bytes brings text's own NUL along.
    std::memcpy(buffer + have, text, add + 1);
    return true;
}

bool CopyText(char* buffer, size_t size, const char* text)
{
    if (size == 0)
        return false;
    // The buffer is emptied first, so a copy that does not fit leaves an empty string, not the old
    // text.
    buffer[0] = '\0';
    return AppendText(buffer, size, text);
}

bool AppendBackslashIfMissing(char* buffer, size_t size)
{
    size_t have = std::strlen(buffer);
    if (have > 0 && buffer[have - 1] == '\\')
        return true;
    return AppendText(buffer, size, "\\");
}

void TrimTrailingBlanks(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}
