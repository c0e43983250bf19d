/*
 * Produces vmpack's printed text. PrintLine passes each line through ShownText and writes it with
 * its line end. Formatted measures a printf-style result first, then fills a buffer of exactly
 * that size.
 */
#include "printed_lines.h"

#include <cstdarg>
#include <vector>

#include "text/shown_text.h"

void PrintLine(FILE* stream, const std::string& line)
{
    std::string shown = ShownText(line) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), stream);
}

std::string Formatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring vsnprintf uses up args, so the writing call needs its own copy.
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // A length of 0 or an error gives a one-byte buffer holding only the terminator, so the result
    // is empty.
    std::vector<char> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    return std::string(text.data());
}
