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

// True when a path names the root of a drive or server share, or is empty:
// those are where a walk down a path starts, not folders on it.
bool IsRootPart(const std::string& typed)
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

// Creates a new file that did not exist before (CREATE_NEW never opens an
// existing entry, a link included), as a C stream.
FILE* CreateTemporary(const std::string& folder, const std::string& prefix, std::string* path, DWORD* error)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = JoinPath(folder, prefix + ".vmpack-" + std::to_string(GetCurrentProcessId()) + "-" +
                                     std::to_string(counter++));
        HANDLE handle = CreateFileW(ExtendedPath(*path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            *error = GetLastError();
            if (*error == ERROR_FILE_EXISTS || *error == ERROR_ALREADY_EXISTS)
                continue;
            return nullptr;
        }
        int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
        if (file == nullptr) {
            if (fd < 0)
                CloseHandle(handle);
            else
                _close(fd);
            DeleteFileW(ExtendedPath(*path).c_str());
            *error = ERROR_NOT_ENOUGH_MEMORY;
        }
        return file;
    }
    *error = ERROR_FILE_EXISTS;
    return nullptr;
}

// Runs write() on a new temporary file in folder, then moves it over the
// final path; a move replaces an entry (a link too) itself and never
// writes through it. The temporary file is removed whatever fails.
// Without replace, MoveFileExW is not allowed to replace anything, so an
// entry that appeared meanwhile is left alone.
bool WriteThenRename(const std::string& folder, const std::string& temporaryPrefix, const std::string& finalPath,
                     const std::string& shownPath, const std::function<bool(FILE*, Failure*)>& write,
                     bool replace, Failure* failure)
{
    std::string temporary;
    DWORD error = 0;
    FILE* file = CreateTemporary(folder, temporaryPrefix, &temporary, &error);
    if (file == nullptr)
        return Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + Describe(error));
    bool ok = write(file, failure);
    bool written = !std::ferror(file);
    written = std::fclose(file) == 0 && written;
    if (ok && written &&
        MoveFileExW(ExtendedPath(temporary).c_str(), ExtendedPath(finalPath).c_str(),
                    replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    error = written ? GetLastError() : ERROR_WRITE_FAULT;
    DeleteFileW(ExtendedPath(temporary).c_str());
    if (ok && !replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        Fail(failure, FAULT_FILE, shownPath + ": already exists (use --force to replace it)");
    else if (ok)
        Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + Describe(error));
    return false;
}

// Creates every missing folder above path, as "mkdir -p" does.
bool CreateParentFolders(const std::string& path, Failure* failure)
{
    for (size_t at = 1; at < path.size(); ++at) {
        if (!IsPathSeparator(path[at]))
            continue;
        std::string folder = path.substr(0, at);
        if (IsRootPart(folder) || IsPathSeparator(folder.back()))
            continue;
        std::wstring wide = ExtendedPath(folder);
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            DWORD error = GetLastError();
            DWORD attributes = GetFileAttributesW(wide.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES)
                return Fail(failure, FAULT_FILE, folder + ": cannot create the folder: " + Describe(error));
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return Fail(failure, FAULT_FILE, folder + ": is not a folder");
        }
    }
    return true;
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

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*, Failure*)>& write,
                        Failure* failure)
{
    if (!CreateParentFolders(path, failure))
        return false;
    std::string folder = FolderOfPath(path);
    if (folder.empty() && !IsAbsolutePath(path))
        folder = ".";
    return WriteThenRename(folder, "", path, path, write, true, failure);
}

bool OpenOutputFolder(const std::string& path, bool create, OutputFolder* folder, bool* missing,
                      Failure* failure)
{
    *missing = false;
    CloseAll(folder);
    folder->path = path;
    folder->opened = Utf8FromWide(ExtendedPath(path.empty() ? "." : path));
    for (size_t end = 0; end <= path.size(); ++end) {
        if (end < path.size() && !IsPathSeparator(path[end]))
            continue;
        std::string typed = path.substr(0, end);
        std::string part = FileNameOfPath(typed);
        if (IsRootPart(typed) || part.empty() || part == ".")
            continue;
        std::wstring wide = ExtendedPath(typed);
        HANDLE handle = OpenForAttributes(wide, false);
        if (handle == INVALID_HANDLE_VALUE && IsMissing(GetLastError())) {
            if (!create) {
                CloseAll(folder);
                *missing = true;
                return true;
            }
            if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                DWORD error = GetLastError();
                CloseAll(folder);
                return Fail(failure, FAULT_FILE, typed + ": cannot create the folder: " + Describe(error));
            }
            handle = OpenForAttributes(wide, false);
        }
        if (handle == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            CloseAll(folder);
            return Fail(failure, FAULT_FILE, typed + ": " + Describe(error));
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
            CloseAll(folder);
            return Fail(failure, FAULT_FILE,
                        typed + ": is a junction or symbolic link (a reparse point); extract follows none (give "
                                "the folder's real path)");
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            CloseAll(folder);
            return Fail(failure, FAULT_FILE, typed + ": is not a folder");
        }
    }
    return true;
}

void CloseOutputFolder(OutputFolder* folder)
{
    CloseAll(folder);
}

std::string PathInFolder(const OutputFolder& folder, const std::string& name)
{
    return JoinPath(folder.path, name);
}

bool FolderHasEntry(const OutputFolder& folder, const std::string& name)
{
    // Reports an entry itself, a link included (even one whose target is gone).
    return GetFileAttributesW(ExtendedPath(JoinPath(folder.opened, name)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool WriteFileInFolder(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(FILE*, Failure*)>& write, bool replace, Failure* failure)
{
    return WriteThenRename(folder.opened, "", JoinPath(folder.opened, name), PathInFolder(folder, name), write,
                           replace, failure);
}
