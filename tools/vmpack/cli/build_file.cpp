/*
 * Reads a build manifest whole, capped at MAX_BUILD_FILE_SIZE bytes, and passes its bytes to
 * ReadBuildFile with a resolver that makes each relative path relative to the manifest's own
 * folder.
 */
#include "build_file.h"

#include "open_file.h"
#include "package/package_limits.h"
#include "path_names.h"
#include "request/build_file.h"

bool LoadBuildManifest(const std::string& path, BuildOptions* options, Failure* failure)
{
    options->iniPath = path;
    options->media.clear();
    std::vector<uint8_t> bytes;
    std::string error;
    uint64_t size = 0;
    // A file over the size limit is the request's fault (FAULT_REQUEST); any other read failure is
    // FAULT_FILE.
    if (!ReadWholeFile(path, &bytes, &error, MAX_BUILD_FILE_SIZE, &size))
        return Fail(failure, size > MAX_BUILD_FILE_SIZE ? FAULT_REQUEST : FAULT_FILE, error);
    const std::string folder = FolderOfPath(path);
    auto resolve = [&folder](const std::string& value) {
        return IsAbsolutePath(value) || folder.empty() ? value : JoinPath(folder, value);
    };
    return ReadBuildFile(bytes.data(), bytes.size(), path, resolve, options, failure);
}
