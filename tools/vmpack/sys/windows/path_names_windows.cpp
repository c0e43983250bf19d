// Windows takes "\" and "/" alike, and a path may start with a drive
// ("C:"), a root ("\x") or a server ("\\server\share").
#include "path_names.h"

namespace {

size_t LastSeparator(const std::string& path)
{
    // Either separator counts, so "a/b\c" splits after "b".
    return path.find_last_of("\\/");
}

bool StartsWithDrive(const std::string& path)
{
    // Only an ASCII letter then a colon is a drive; "1:" is not.
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

bool IsPathSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool IsAbsolutePath(const std::string& path)
{
    // A drive-relative path such as "C:x" counts as absolute too.
    return StartsWithDrive(path) || (!path.empty() && IsPathSeparator(path[0]));
}

std::string FolderOfPath(const std::string& path)
{
    size_t separator = LastSeparator(path);
    // With no separator a drive stays the folder: "C:x" gives "C:", a bare name gives "".
    if (separator == std::string::npos)
        return StartsWithDrive(path) ? path.substr(0, 2) : std::string();
    return path.substr(0, separator);
}

std::string FileNameOfPath(const std::string& path)
{
    size_t separator = LastSeparator(path);
    if (separator == std::string::npos)
        return StartsWithDrive(path) ? path.substr(2) : path;
    return path.substr(separator + 1);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A drive alone takes the name directly: "C:" and "x" give the drive-relative "C:x".
    if (IsPathSeparator(folder.back()) || (folder.size() == 2 && StartsWithDrive(folder)))
        return folder + name;
    // The folder's own style picks the separator: "a\b" gets "\", while "a/b" or "a" gets "/".
    return folder + (folder.find('\\') != std::string::npos ? "\\" : "/") + name;
}
