/*
 * Reads a screen saver's command line into a mode and an optional window number, falling back to
 * full screen with no window.
 */
#include "common/saver_arguments.h"

#include <cstdlib>
#include <cstring>

SaverArguments ParseSaverArguments(const char* commandLine)
{
    SaverArguments arguments = {SAVER_FULL_SCREEN, 0};
    // The first '/' or '-' anywhere in the line starts the switch.
    const char* mark = std::strpbrk(commandLine, "/-");
    if (mark == nullptr || mark[1] == '\0')
        return arguments;
    // Setting bit 0x20 lowers an ASCII capital, so /P and /p match; any other letter, such as s,
    // keeps full screen.
    char letter = static_cast<char>(mark[1] | 0x20);
    if (letter == 'p')
        arguments.mode = SAVER_PREVIEW;
    else if (letter == 'c')
        arguments.mode = SAVER_SETTINGS;
    else
        return arguments;
    const char* text = mark + 2;
    while (*text == ' ' || *text == '\t' || *text == ':')
        ++text;
    // strtoull stops at the first non-digit, and no digits at all gives 0, which means no window.
    arguments.window = static_cast<uintptr_t>(std::strtoull(text, nullptr, 10));
    return arguments;
}
