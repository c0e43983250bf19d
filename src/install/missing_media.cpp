/*
 * Records a path's extension (the last dot after the last backslash, or a fixed entry when there
 * is none) in a CR LF list, skipping one the list already contains; an entry that would leave no
 * room for the marker is replaced by the marker, and the list then takes nothing more.
 */
#include "install/missing_media.h"

#include <cstring>

#include "common/bounded_text.h"

void AddMissingMedia(char* list, size_t size, const char* path)
{
    const char* slash = std::strrchr(path, '\\');
    const char* dot = std::strrchr(path, '.');
    const char* extension = (dot != nullptr && (slash == nullptr || dot > slash)) ? dot : NO_EXTENSION_ENTRY;
    if (std::strstr(list, extension) != nullptr || std::strstr(list, MORE_MEDIA_MARKER) != nullptr)
        return;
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
