// Bounded string building: every path and message is built into a fixed
// buffer, and running out of room is reported instead of overflowing.
#pragma once
#include <cstddef>

// Appends text to the NUL-terminated buffer of size bytes. Returns false and
// leaves the buffer unchanged when the result (with its NUL) would not fit.
bool AppendText(char* buffer, size_t size, const char* text);

// Copies text into buffer; false when it does not fit.
bool CopyText(char* buffer, size_t size, const char* text);

// Appends a backslash unless the text already ends in one.
bool AppendBackslashIfMissing(char* buffer, size_t size);

// Removes blanks (0x20 only) from the end of text.
void TrimTrailingBlanks(char* text);
