// Writing outputs, the same on every system: through a temporary file in
// the output's own folder that takes the output's name only when complete,
// with the folders above it made first; and the walk down an output
// folder's path, one folder at a time. The system calls are in
// output_primitives.h.
#include "output_files.h"

#include "output_primitives.h"
#include "path_names.h"

namespace {

// A temporary file being written: closed and removed when it goes out of
// scope without having been moved into place, so a failure that unwinds
// (running out of memory while the build fills it) leaves nothing behind,
// as a failure that returns does.
struct TemporaryOutput {
    const WritePlace& place;
    std::string name;
    FILE* file = nullptr;
    bool moved = false;
    explicit TemporaryOutput(const WritePlace& where) : place(where) {}
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;
    ~TemporaryOutput()
    {
        if (file != nullptr)
            std::fclose(file);
        if (!name.empty() && !moved)
            RemoveTemporaryFile(place, name);
    }
};

// Runs write() on a new temporary file, then gives it its final name; the
// temporary file is removed whatever fails.
bool WriteThenRename(const WritePlace& place, const std::string& finalName, const std::string& shownPath,
                     const std::function<bool(FILE*, Failure*)>& write, bool replace, Failure* failure)
{
    TemporaryOutput temporary(place);
    std::string why;
    temporary.file = CreateTemporaryFile(place, &temporary.name, &why);
    if (temporary.file == nullptr) {
        temporary.name.clear();  // nothing was left to remove
        return Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + why);
    }
    bool ok = write(temporary.file, failure);
    FILE* file = temporary.file;
    temporary.file = nullptr;
    bool closed = CloseTemporaryFile(file, &why);
    MoveOutcome moved = ok && closed ? MoveIntoPlace(place, temporary.name, finalName, replace, &why) : MOVE_FAILED;
    temporary.moved = moved == MOVE_DONE;
    if (moved == MOVE_DONE)
        return true;
    if (!ok)
        return false;
    if (moved == MOVE_NAME_TAKEN)
        return Fail(failure, FAULT_FILE, shownPath + ": already exists (use --force to replace it)");
    return Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + why);
}

// Creates every missing folder above path, as "mkdir -p" does.
bool CreateParentFolders(const std::string& path, Failure* failure)
{
    for (size_t at = 1; at < path.size(); ++at) {
        if (!IsPathSeparator(path[at]))
            continue;
        std::string folder = path.substr(0, at);
        if (IsRootOfPath(folder) || IsPathSeparator(folder.back()))
            continue;
        std::string why;
        switch (MakeFolderIfMissing(folder, &why)) {
        case FOLDER_THERE:
            break;
        case FOLDER_NOT_A_FOLDER:
            return Fail(failure, FAULT_FILE, folder + ": is not a folder");
        case FOLDER_FAILED:
            return Fail(failure, FAULT_FILE, folder + ": cannot create the folder: " + why);
        }
    }
    return true;
}

}  // namespace

bool WriteFileReplacing(const std::string& path, const std::function<bool(FILE*, Failure*)>& write,
                        Failure* failure)
{
    if (!CreateParentFolders(path, failure))
        return false;
    std::string finalName;
    WritePlace place = PlaceOfPath(path, &finalName);
    return WriteThenRename(place, finalName, path, write, true, failure);
}

bool OpenOutputFolder(const std::string& path, bool create, OutputFolder* folder, bool* missing,
                      Failure* failure)
{
    *missing = false;
    std::string why;
    if (!StartFolderWalk(path, folder, &why))
        return Fail(failure, FAULT_FILE, why);
    for (size_t end = 0; end <= path.size(); ++end) {
        if (end < path.size() && !IsPathSeparator(path[end]))
            continue;
        std::string typed = path.substr(0, end);
        std::string part = FileNameOfPath(typed);
        if (IsRootOfPath(typed) || part.empty() || part == ".")
            continue;
        switch (OpenFolderStep(folder, typed, part, create, &why)) {
        case STEP_OPENED:
            break;
        case STEP_MISSING:
            CloseOutputFolder(folder);
            *missing = true;
            return true;
        case STEP_REFUSED:
            CloseOutputFolder(folder);
            return Fail(failure, FAULT_FILE, why);
        }
    }
    return true;
}

std::string PathInFolder(const OutputFolder& folder, const std::string& name)
{
    return JoinPath(folder.path, name);
}

bool WriteFileInFolder(const OutputFolder& folder, const std::string& name,
                       const std::function<bool(FILE*, Failure*)>& write, bool replace, Failure* failure)
{
    std::string finalName;
    WritePlace place = PlaceInFolder(folder, name, &finalName);
    return WriteThenRename(place, finalName, PathInFolder(folder, name), write, replace, failure);
}
