// The Linux toolkit's packages put the Windows programs it packs in a data
// folder (<prefix>/share/vistamere), so a build that names no stub or
// uninstaller takes them from there, as vmpack.exe takes them from beside
// itself. The folder is found from the program's own place through a path
// fixed at build time relative to it, so a package unpacked into any root
// (dpkg -x, a tarball in a home folder) finds its own copies.
#include "companion_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "path_names.h"

#ifndef VM_DATA_FOLDER_FROM_PROGRAM
#define VM_DATA_FOLDER_FROM_PROGRAM "../share/vistamere"
#endif

namespace {

std::string ProgramPath()
{
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::string CompanionFilePath(const std::string& name)
{
    std::string program = ProgramPath();
    if (program.empty())
        return std::string();
    std::string path = JoinPath(JoinPath(FolderOfPath(program), VM_DATA_FOLDER_FROM_PROGRAM), name);
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::string();
    return path;
}
