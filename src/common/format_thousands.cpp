/*
 * Groups a number's decimal digits by three: it prints them, reverses the text, puts a comma after
 * every third digit, then reverses the result back.
 */
#include "common/format_thousands.h"

#include <cstdio>
#include <cstring>

static void ReverseInPlace(char* text)
{
    size_t n = std::strlen(text);
    for (size_t i = 0; i < n / 2; ++i) {
        char t = text[i];
        text[i] = text[n - 1 - i];
        text[n - 1 - i] = t;
    }
}

char* FormatThousands(uint32_t value, char* out)
{
    char scratch[THOUSANDS_BUFFER_SIZE];
    std::snprintf(scratch, sizeof scratch, "%lu", static_cast<unsigned long>(value));
    ReverseInPlace(scratch);
    size_t o = 0;
    for (size_t i = 0; scratch[i] != '\0'; ++i) {
        out[o++] = scratch[i];
        // 1234567 reversed is 7654321, which becomes 765,432,1 and then 1,234,567; the check on
        // the next character keeps 123456 from gaining a leading comma.
        if ((i + 1) % 3 == 0 && scratch[i + 1] != '\0')
            out[o++] = ',';
    }
    out[o] = '\0';
    ReverseInPlace(out);
    return out;
}
