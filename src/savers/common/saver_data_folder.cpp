/*
 * Finds this program's own name and the folder holding its data. SaverDataFolder takes the bare
 * name from OwnBareName, and callers append their own file to the result, as the sample saver does
 * with <name>.dat.
 */
#include "savers/common/saver_data_folder.h"

#include <windows.h>

#include <cstring>

#include "common/bounded_text.h"
#include "win32/common_app_data.h"

bool OwnBareName(char* out, size_t size)
{
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // Zero means failure, and a length equal to the buffer means the path was cut short, so either
    // gives false.
    if (length == 0 || length >= sizeof self)
        return false;
    char longForm[MAX_PATH];
    length = GetLongPathNameA(self, longForm, sizeof longForm);
    // Where the long form fails or does not fit, the name as loaded is used.
    const char* path = (length > 0 && length < sizeof longForm) ? longForm : self;
    const char* base = std::strrchr(path, '\\');
    base = base != nullptr ? base + 1 : path;
    if (!CopyText(out, size, base))
        return false;
    // Only the base name is in out, so a dot in a folder name is never cut: "Aurora.scr" gives
    // "Aurora", and ".scr" alone gives an empty name and false.
    char* dot = std::strrchr(out, '.');
    if (dot != nullptr)
        *dot = '\0';
    return out[0] != '\0';
}

bool SaverDataFolder(const char* bareName, char* out, size_t size)
{
    char folder[MAX_PATH];
    CommonAppDataFolder(folder);
    if (folder[0] == '\0') {
        UINT length = GetWindowsDirectoryA(folder, sizeof folder);
        if (length == 0 || length >= sizeof folder || !AppendBackslashIfMissing(folder, sizeof folder) ||
            !AppendText(folder, sizeof folder, "All Users\\Application Data"))
            return false;
    }
    // Each AppendText returns false when the text no longer fits, and that false is returned.
    return CopyText(out, size, folder) && AppendText(out, size, "\\Quillot LLC\\Vistamere\\") &&
           AppendText(out, size, bareName) && AppendText(out, size, "\\");
}
