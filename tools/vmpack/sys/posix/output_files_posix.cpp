#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "path_names.h"

namespace {

std::string Describe(int error)
{
    return std::strerror(error);
}

// Creates a new file that did not exist before (never through a link):
// "<prefix>.vmpack-<pid>-<n>" relative to the folder descriptor. The name
// is short whatever the final one is, so it always fits where that fits.
int CreateTemporary(int folder, const std::string& prefix, std::string* name)
{
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + ".vmpack-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        int fd = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Gives the temporary file its final name. Without replace, an entry that
// appeared there meanwhile is left alone: the kernel refuses the rename
// (renameat2 with RENAME_NOREPLACE, or a hard link where a file system
// lacks it), so there is no moment between a look and the rename.
int MoveIntoPlace(int folder, const std::string& temporary, const std::string& finalName, bool replace)
{
    if (replace)
        return renameat(folder, temporary.c_str(), folder, finalName.c_str()) == 0 ? 0 : errno;
    if (renameat2(folder, temporary.c_str(), folder, finalName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (linkat(folder, temporary.c_str(), folder, finalName.c_str(), 0) != 0)
        return errno;
    unlinkat(folder, temporary.c_str(), 0);
    return 0;
}

// Runs write() on a new temporary file, then renames it to its final name;
// the temporary file is removed whatever fails.
bool WriteThenRename(int folder, const std::string& temporaryPrefix, const std::string& finalName,
                     const std::string& shownPath, const std::function<bool(FILE*, Failure*)>& write,
                     bool replace, Failure* failure)
{
    std::string temporary;
    int fd = CreateTemporary(folder, temporaryPrefix, &temporary);
    if (fd < 0)
        return Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + Describe(errno));
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlinkat(folder, temporary.c_str(), 0);
        return Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + Describe(errno));
    }
    bool ok = write(file, failure);
    int error = std::ferror(file) ? EIO : 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (ok && error == 0)
        error = MoveIntoPlace(folder, temporary, finalName, replace);
    if (ok && error == 0)
        return true;
    unlinkat(folder, temporary.c_str(), 0);
    if (ok && error == EEXIST)
        Fail(failure, FAULT_FILE, shownPath + ": already exists (use --force to replace it)");
    else if (ok)
        Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + Describe(error));
    return false;
}

// Creates every missing folder above path, as "mkdir -p" does.
bool CreateParentFolders(const std::string& path, Failure* failure)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
            struct stat st;
            if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            return Fail(failure, FAULT_FILE, folder + ": is not a folder");
        }
        return Fail(failure, FAULT_FILE, folder + ": cannot create the folder: " + Describe(errno));
    }
    return true;
}

}  // namespace

bool FileIdentityOf(const std::string& path, FileIdentity* identity)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*, Failure*)>& write,
                        Failure* failure)
{
    if (!CreateParentFolders(path, failure))
        return false;
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return WriteThenRename(AT_FDCWD, folder, path, path, write, true, failure);
}

bool OpenOutputFolder(const std::string& path, bool create, OutputFolder* folder, bool* missing,
                      Failure* failure)
{
    *missing = false;
    folder->path = path;
    int fd = open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(failure, FAULT_FILE, path + ": " + Describe(errno));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        std::string typed = path.substr(0, end);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (!create) {
                close(fd);
                *missing = true;
                return true;
            }
            if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                int error = errno;
                close(fd);
                return Fail(failure, FAULT_FILE, typed + ": cannot create the folder: " + Describe(error));
            }
            next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            int error = errno;
            struct stat st;
            bool link = fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            close(fd);
            if (link)
                return Fail(failure, FAULT_FILE,
                            typed + ": is a symbolic link; extract follows no link (give the folder's real path)");
            return Fail(failure, FAULT_FILE,
                        typed + ": " + (error == ENOTDIR ? std::string("is not a folder") : Describe(error)));
        }
        close(fd);
        fd = next;
    }
    folder->handle = fd;
    return true;
}

void CloseOutputFolder(OutputFolder* folder)
{
    if (folder->handle >= 0)
        close(static_cast<int>(folder->handle));
    folder->handle = -1;
}

std::string PathInFolder(const OutputFolder& folder, const std::string& name)
{
    return JoinPath(folder.path, name);
}

bool FolderHasEntry(const OutputFolder& folder, const std::string& name)
{
    struct stat st;
    return fstatat(static_cast<int>(folder.handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool WriteFileInFolder(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(FILE*, Failure*)>& write, bool replace, Failure* failure)
{
    return WriteThenRename(static_cast<int>(folder.handle), "", name, PathInFolder(folder, name), write, replace,
                           failure);
}
