// Where vmpack writes on Windows. Every path goes through its extended form
// ("\\?\..."), so names with any letters and paths past 260 characters
// work. Links are judged by the attributes Windows reports: a folder on the
// way to the output that is a reparse point (a junction or a symbolic link)
// is refused, and each folder is held open without delete sharing while
// vmpack writes, so it cannot be renamed or replaced by one meanwhile.
#include "output_files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "output_primitives.h"
#include "path_names.h"
#include "windows/wide_paths.h"

namespace {

std::string Describe(DWORD error)
{
    return DescribeWindowsError(error);
}

bool IsMissing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Opens a file or folder for its attributes only. With follow unset, a
// reparse point is opened itself, not what it points to.
HANDLE OpenForAttributes(const std::wstring& path, bool follow)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
}

void CloseAll(OutputFolder* folder)
{
    for (intptr_t handle : folder->above)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
    folder->above.clear();
    if (folder->handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(folder->handle));
    folder->handle = -1;
}

}  // namespace

WritePlace PlaceOfPath(const std::string& path, std::string* finalName)
{
    std::string folder = FolderOfPath(path);
    if (folder.empty() && !IsAbsolutePath(path))
        folder = ".";
    *finalName = path;
    return {-1, folder};
}

WritePlace PlaceInFolder(const OutputFolder& folder, const std::string& name, std::string* finalName)
{
    *finalName = JoinPath(folder.opened, name);
    return {-1, folder.opened};
}

// CREATE_NEW never opens an existing entry, a link included; the name
// "<folder>\.vmpack-<pid>-<n>" is short whatever the final one is.
FILE* CreateTemporaryFile(const WritePlace& place, std::string* temporary, std::string* why)
{
    static unsigned counter = 0;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = JoinPath(place.folder, ".vmpack-" + std::to_string(GetCurrentProcessId()) + "-" +
                                                std::to_string(counter++));
        HANDLE handle = CreateFileW(ExtendedPath(*temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            break;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (file == nullptr) {
            if (fd < 0)
                CloseHandle(handle);
            else
                _close(fd);
            DeleteFileW(ExtendedPath(*temporary).c_str());
            *why = Describe(ERROR_NOT_ENOUGH_MEMORY);
        }
        return file;
    }
    *why = Describe(error);
    return nullptr;
}

bool CloseTemporaryFile(FILE* file, std::string* why)
{
    bool written = !std::ferror(file);
    written = std::fclose(file) == 0 && written;
    if (!written)
        *why = Describe(ERROR_WRITE_FAULT);
    return written;
}

// A move replaces an entry (a link too) itself and never writes through
// it; without replace, MoveFileExW is not allowed to replace anything.
MoveOutcome MoveIntoPlace(const WritePlace&, const std::string& temporary, const std::string& finalName, bool replace,
                          std::string* why)
{
    if (MoveFileExW(ExtendedPath(temporary).c_str(), ExtendedPath(finalName).c_str(),
                    replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return MOVE_DONE;
    DWORD error = GetLastError();
    *why = Describe(error);
    return !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) ? MOVE_NAME_TAKEN : MOVE_FAILED;
}

void RemoveTemporaryFile(const WritePlace&, const std::string& temporary)
{
    DeleteFileW(ExtendedPath(temporary).c_str());
}

FolderOutcome MakeFolderIfMissing(const std::string& folder, std::string* why)
{
    std::wstring wide = ExtendedPath(folder);
    if (CreateDirectoryW(wide.c_str(), nullptr))
        return FOLDER_THERE;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *why = Describe(error);
        return FOLDER_FAILED;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FOLDER_THERE : FOLDER_NOT_A_FOLDER;
}

// True when a path names the root of a drive or server share, or is empty:
// those are where a walk down a path starts, not folders on it.
bool IsRootOfPath(const std::string& typed)
{
    if (typed.empty() || (typed.size() == 2 && typed[1] == ':'))
        return true;
    if (typed.size() >= 2 && IsPathSeparator(typed[0]) && IsPathSeparator(typed[1])) {
        int separators = 0;
        for (size_t i = 2; i < typed.size(); ++i)
            separators += IsPathSeparator(typed[i]) ? 1 : 0;
        return separators < 1;  // "\\server" and "\\server\share"'s server
    }
    return false;
}

bool FileIdentityOf(const std::string& path, FileIdentity* identity)
{
    HANDLE handle = OpenForAttributes(ExtendedPath(path), true);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    *identity = {info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return ok;
}

bool StartFolderWalk(const std::string& path, OutputFolder* folder, std::string*)
{
    CloseAll(folder);
    folder->path = path;
    folder->opened = Utf8FromWide(ExtendedPath(path.empty() ? "." : path));
    return true;
}

FolderStep OpenFolderStep(OutputFolder* folder, const std::string& typed, const std::string&, bool create,
                          std::string* why)
{
    std::wstring wide = ExtendedPath(typed);
    HANDLE handle = OpenForAttributes(wide, false);
    if (handle == INVALID_HANDLE_VALUE && IsMissing(GetLastError())) {
        if (!create)
            return STEP_MISSING;
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            *why = typed + ": cannot create the folder: " + Describe(GetLastError());
            return STEP_REFUSED;
        }
        handle = OpenForAttributes(wide, false);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        *why = typed + ": " + Describe(GetLastError());
        return STEP_REFUSED;
    }
    BY_HANDLE_FILE_INFORMATION info;
    DWORD attributes = GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
    // The attributes the name reports as well: Wine shows a Linux
    // symbolic link as a reparse point there, though not on the handle.
    DWORD named = GetFileAttributesW(wide.c_str());
    if (named != INVALID_FILE_ATTRIBUTES)
        attributes |= named & FILE_ATTRIBUTE_REPARSE_POINT;
    if (folder->handle != -1)
        folder->above.push_back(folder->handle);
    folder->handle = reinterpret_cast<intptr_t>(handle);
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        *why = typed + ": is a junction or symbolic link (a reparse point); extract follows none (give the folder's "
                       "real path)";
        return STEP_REFUSED;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *why = typed + ": is not a folder";
        return STEP_REFUSED;
    }
    return STEP_OPENED;
}

void CloseOutputFolder(OutputFolder* folder)
{
    CloseAll(folder);
}

bool FolderHasEntry(const OutputFolder& folder, const std::string& name)
{
    // Reports an entry itself, a link included (even one whose target is gone).
    return GetFileAttributesW(ExtendedPath(JoinPath(folder.opened, name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

