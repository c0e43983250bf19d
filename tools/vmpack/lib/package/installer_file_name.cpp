#include "package/installer_file_name.h"

std::string DefaultInstallerFileName(const std::string& screenSaverName)
{
    return screenSaverName + " Setup.exe";
}

std::string WithInstallerExtension(const std::string& path)
{
    size_t lastPart = path.find_last_of("/\\");
    lastPart = lastPart == std::string::npos ? 0 : lastPart + 1;
    std::string name = path.substr(lastPart);
    // A name that is only dots ("." or "..") names a folder, which the
    // build refuses as it stands.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos)
        return path;
    if (name.back() == '.')  // Windows drops a trailing dot: "t." is "t"
        return path + "exe";
    size_t dot = name.rfind('.');
    bool hasExtension = dot != std::string::npos && dot != 0;
    return hasExtension ? path : path + ".exe";
}
