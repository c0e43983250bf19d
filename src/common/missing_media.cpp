#include "common/missing_media.h"

#include <cstring>

#include "common/bounded_text.h"

// The text a path is listed under: its extension from the last ".", dot
// included, or the entry for a name without one.
static const char* ListedAs(const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    const char* dot = std::strrchr(path, '.');
    return (dot != nullptr && (slash == nullptr || dot > slash)) ? dot : NO_EXTENSION_ENTRY;
}

// The list already holds the text anywhere (.MPE counts as listed once
// .MPEG is), or is full and says so: adding the path changes nothing.
static bool ListCannotChangeFor(const char* list, const char* path)
{
    return std::strstr(list, ListedAs(path)) != nullptr || std::strstr(list, MORE_MEDIA_MARKER) != nullptr;
}

void AddMissingMedia(char* list, size_t size, const char* path)
{
    if (ListCannotChangeFor(list, path))
        return;
    const char* extension = ListedAs(path);
    // Keep room for the marker so the list can always say it is incomplete.
    size_t have = std::strlen(list);
    size_t need = std::strlen(extension) + 2 + std::strlen(MORE_MEDIA_MARKER) + 1;
    if (have + need <= size) {
        AppendText(list, size, extension);
        AppendText(list, size, "\r\n");
    } else {
        AppendText(list, size, MORE_MEDIA_MARKER);
    }
}

bool MediaProbeNeeded(const char* list, const char* path)
{
    return !ListCannotChangeFor(list, path);
}
