// Numbers shown to the user are grouped by three digits with commas.
#pragma once
#include <cstdint>

enum { THOUSANDS_BUFFER_SIZE = 32 };

// Writes the grouped decimal text of value into out (at least 32 bytes) and
// returns out.
char* FormatThousands(uint32_t value, char* out);
