/*
 * POSIX spelling: '/' is the only separator, and a path is absolute only when it starts with one.
 */
#include "path_names.h"

bool IsPathSeparator(char c)
{
    return c == '/';
}

bool IsAbsolutePath(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FileNameOfPath(const std::string& path)
{
    // With no slash, npos plus one wraps to zero and the whole path is the name.
    return path.substr(path.find_last_of('/') + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // "out" and "out/" both join "a" into "out/a".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}
