// The list of media types the machine cannot play: extensions with their
// dot, each followed by CR LF, in a 256-byte buffer that never overflows.
#pragma once
#include <cstddef>

#define MORE_MEDIA_MARKER "(and more types)\r\n"
#define NO_EXTENSION_ENTRY "(no extension)"

// Adds the extension of path (from its last ".") unless the list already
// holds that text anywhere. When it no longer fits, the list ends with the
// marker that says more types are missing.
void AddMissingMedia(char* list, size_t size, const char* path);

// False when AddMissingMedia would leave the list as it is for this path:
// whether the file plays or not, probing it cannot change the list, so the
// probe (an MCI open, about a second each under Wine) is not made.
bool MediaProbeNeeded(const char* list, const char* path);
