/*
 * Opens a path for reading only when it is a regular file, and gives its size, or a readable
 * reason when the path cannot be read as a file.
 */
#include "open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

FILE* OpenFileToRead(const std::string& path, uint64_t* size, std::string* why)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat st = {};
    // The check runs on the open descriptor, so the file measured and judged is the very one that
    // is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "is a folder, not a file"
                                   : "is not a regular file (a pipe or a device cannot be read as one)";
        close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(st.st_size);
    // Blocking mode comes back once the file is known to be regular, so the returned stream
    // carries no non-blocking flag.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
    }
    return file;
}
