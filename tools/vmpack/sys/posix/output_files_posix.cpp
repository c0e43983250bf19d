/*
 * Gives the shared output code its POSIX calls: each place is a folder descriptor, or AT_FDCWD,
 * with names relative to it, so the temporary file, the rename and its cleanup all act on the same
 * folder. Output folders are walked from '/' or '.' one component at a time with O_NOFOLLOW, and
 * only the deepest descriptor is kept open.
 */
#include "output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output_primitives.h"

namespace {

std::string Describe(int error)
{
    return std::strerror(error);
}

}  // namespace

WritePlace PlaceOfPath(const std::string& path, std::string* finalName)
{
    // For "out/app.exe" the folder is "out/", slash included, so the temporary becomes
    // "out/.vmpack-<pid>-<n>" beside the output; with no slash it is "", the current folder.
    size_t slash = path.find_last_of('/');
    *finalName = path;
    return {AT_FDCWD, slash == std::string::npos ? "" : path.substr(0, slash + 1)};
}

WritePlace PlaceInFolder(const OutputFolder& folder, const std::string& name, std::string* finalName)
{
    *finalName = name;
    return {folder.handle, ""};
}

// "<folder>.vmpack-<pid>-<n>" relative to the folder descriptor: short
// whatever the final name is, so it always fits where that fits.
FILE* CreateTemporaryFile(const WritePlace& place, std::string* temporary, std::string* why)
{
    // Counts across every call in the process, so successive temporaries get different names.
    static unsigned counter = 0;
    int folder = static_cast<int>(place.handle);
    int fd = -1;
    // O_EXCL with O_NOFOLLOW makes any existing entry, a link included, fail with EEXIST; only
    // that error moves on to the next number, for up to 100 tries.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        *temporary = place.folder + ".vmpack-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = openat(folder, temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        *why = Describe(errno);
        return nullptr;
    }
    // When the descriptor cannot become a stream, the new file is closed and removed so no
    // temporary is left behind.
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *why = Describe(errno);
        close(fd);
        unlinkat(folder, temporary->c_str(), 0);
    }
    return file;
}

bool CloseTemporaryFile(FILE* file, std::string* why)
{
    // An earlier write error kept in the stream counts as EIO; otherwise a failing fclose, which
    // flushes buffered data, supplies errno.
    int error = std::ferror(file) ? EIO : 0;
    if (std::fclose(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        *why = Describe(error);
    return error == 0;
}

// Without replace, an entry that appeared meanwhile is left alone: the
// kernel refuses the rename (renameat2 with RENAME_NOREPLACE, or a hard
// link where a file system lacks it), so there is no moment between a look
// and the rename.
MoveOutcome MoveIntoPlace(const WritePlace& place, const std::string& temporary, const std::string& finalName,
                          bool replace, std::string* why)
{
    int folder = static_cast<int>(place.handle);
    int error = 0;
    if (replace) {
        error = renameat(folder, temporary.c_str(), folder, finalName.c_str()) == 0 ? 0 : errno;
    } else if (renameat2(folder, temporary.c_str(), folder, finalName.c_str(), RENAME_NOREPLACE) != 0) {
        error = errno;
        // EINVAL or ENOSYS means RENAME_NOREPLACE is not available here; linkat also fails with
        // EEXIST on a taken name, and the temporary is unlinked only after the link exists.
        if (error == EINVAL || error == ENOSYS) {
            error = linkat(folder, temporary.c_str(), folder, finalName.c_str(), 0) == 0 ? 0 : errno;
            if (error == 0)
                unlinkat(folder, temporary.c_str(), 0);
        }
    }
    if (error == 0)
        return MOVE_DONE;
    *why = Describe(error);
    // EEXIST from either call means the name was taken; any other error is a plain failure.
    return error == EEXIST ? MOVE_NAME_TAKEN : MOVE_FAILED;
}

void RemoveTemporaryFile(const WritePlace& place, const std::string& temporary)
{
    unlinkat(static_cast<int>(place.handle), temporary.c_str(), 0);
}

FolderOutcome MakeFolderIfMissing(const std::string& folder, std::string* why)
{
    // An existing entry passes only when stat, which follows links, finds a folder there.
    if (mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat st;
        return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? FOLDER_THERE : FOLDER_NOT_A_FOLDER;
    }
    *why = Describe(errno);
    return FOLDER_FAILED;
}

bool IsRootOfPath(const std::string& prefix)
{
    return prefix.empty();
}

bool FileIdentityOf(const std::string& path, FileIdentity* identity)
{
    struct stat st;
    // stat follows links, so a link and its target give the same identity, and a dangling link
    // gives false.
    if (stat(path.c_str(), &st) != 0)
        return false;
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return true;
}

bool StartFolderWalk(const std::string& path, OutputFolder* folder, std::string* why)
{
    folder->path = path;
    // An absolute path starts the walk at '/', any other at the current folder; each later step
    // opens relative to this descriptor.
    int fd = open(!path.empty() && path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = path + ": " + Describe(errno);
        return false;
    }
    folder->handle = fd;
    return true;
}

FolderStep OpenFolderStep(OutputFolder* folder, const std::string& typed, const std::string& part, bool create,
                          std::string* why)
{
    int fd = static_cast<int>(folder->handle);
    int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT) {
        if (!create)
            return STEP_MISSING;
        // EEXIST is accepted for a folder made meanwhile; the second open keeps O_NOFOLLOW and
        // O_DIRECTORY, so a link or non-folder there is still refused.
        if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = typed + ": cannot create the folder: " + Describe(errno);
            return STEP_REFUSED;
        }
        next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
        int error = errno;
        struct stat st;
        // The entry is looked at without following it, so a link gets its own message instead of
        // the open's error.
        if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            *why = typed + ": is a symbolic link; extract follows no link (give the folder's real path)";
        else
            *why = typed + ": " + (error == ENOTDIR ? std::string("is not a folder") : Describe(error));
        return STEP_REFUSED;
    }
    // The parent is closed once the child is held; after a missing or refused step the handle
    // still holds the parent, for CloseOutputFolder to close.
    close(fd);
    folder->handle = next;
    return STEP_OPENED;
}

void CloseOutputFolder(OutputFolder* folder)
{
    if (folder->handle >= 0)
        close(static_cast<int>(folder->handle));
    folder->handle = -1;
}

bool FolderHasEntry(const OutputFolder& folder, const std::string& name)
{
    struct stat st;
    return fstatat(static_cast<int>(folder.handle), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

