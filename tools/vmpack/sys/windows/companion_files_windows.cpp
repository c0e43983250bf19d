// vmpack.exe ships in a zip with the installer stub and the uninstaller
// beside it, so a build run from wherever that zip was unpacked finds them.
#include "companion_files.h"

#include <windows.h>

#include <vector>

#include "path_names.h"
#include "windows/wide_paths.h"

std::string CompanionFilePath(const std::string& name)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return std::string();
        if (n < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    std::string program = Utf8FromWide(buffer.data());
    std::string path = JoinPath(FolderOfPath(program), name);
    DWORD attributes = GetFileAttributesW(ExtendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::string();
    return path;
}
