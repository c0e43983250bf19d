// Every line vmpack prints (messages, reports, listings; the progress bar
// has its own) goes through PrintLine, which shows the characters in it
// that would act on the terminal as text (shown_text.h): a name from a
// file, a path or an installer cannot retitle, recolour or overwrite it.
#pragma once
#include <cstdio>
#include <string>

// Writes the line, shown, and a line end.
void PrintLine(FILE* stream, const std::string& line);

// printf's formatting into a string.
#if defined(__MINGW_PRINTF_FORMAT)
__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
std::string Formatted(const char* format, ...);
