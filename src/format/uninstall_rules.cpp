#include "format/uninstall_rules.h"

#include <cstring>

static char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool EqualIgnoringCase(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    return true;
}

bool UninstallerMayRemove(const char* loggedPath, const char* dataFolder, const char* screenSaverPath)
{
    size_t length = std::strlen(loggedPath);
    if (length == std::strlen(screenSaverPath) && EqualIgnoringCase(loggedPath, screenSaverPath, length))
        return true;
    size_t folder = std::strlen(dataFolder);
    if (folder == 0 || length <= folder || !EqualIgnoringCase(loggedPath, dataFolder, folder))
        return false;
    const char* name = loggedPath + folder;
    // Directly inside: no further separator, no drive or stream mark, and
    // no name Windows would read as the folder itself or its parent.
    if (std::strpbrk(name, "\\/:") != nullptr || std::strstr(name, "..") != nullptr)
        return false;
    return name[std::strlen(name) - 1] != '.' && name[std::strlen(name) - 1] != ' ';
}
