/*
 * Recognises the silent switch by the letter after the first slash or dash.
 */
#include "common/command_line.h"

#include <cstring>

static int ToUpperAscii(int c)
{
    // The program's default locale changes only a-z.
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

bool IsSilentSwitch(const char* argumentText)
{
    if (argumentText == nullptr)
        return false;
    // Any slash wins over an earlier dash: in "-x /s" the slash decides. A mark at the end of the
    // text is followed by the NUL and fails.
    const char* mark = std::strstr(argumentText, "/");
    if (mark == nullptr)
        mark = std::strstr(argumentText, "-");
    if (mark == nullptr)
        return false;
    return ToUpperAscii(static_cast<unsigned char>(mark[1])) == 'S';
}
