#include "builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "open_file.h"
#include "output_files.h"
#include "path_names.h"
#include "signing.h"
#include "slideshow_input.h"

namespace {

std::vector<InputFile> InputsOf(const BuildOptions& options)
{
    std::vector<InputFile> inputs = {{"--stub", options.stubPath}, {"--saver", options.screenSaverPath},
                                     {"--data", options.dataPath}, {"--uninstaller", options.uninstallerPath},
                                     {"--licence", options.licencePath}, {"--from", options.iniPath}};
    for (const MediaInput& media : options.media)
        inputs.push_back({"--media", media.path});
    return inputs;
}

// The size of an input from the file system, without reading it; false
// for one that cannot be opened or is larger than limit, which is refused
// in its turn when it is gathered.
bool SizeOfInput(const std::string& path, uint64_t limit, uint64_t* size)
{
    std::string why;
    FILE* file = path.empty() ? nullptr : OpenFileToRead(path, size, &why);
    if (file == nullptr)
        return false;
    std::fclose(file);
    return *size <= limit;
}

}  // namespace

bool CheckInputsFit(const BuildOptions& options, Failure* failure)
{
    uint64_t total = options.generatedData.size();
    std::vector<std::pair<const std::string*, uint64_t>> inputs = {
        {&options.stubPath, MAX_UNPACKED_SIZE}, {&options.screenSaverPath, MAX_UNPACKED_SIZE},
        {&options.uninstallerPath, MAX_UNPACKED_SIZE}, {&options.licencePath, kLongestLicenceFile}};
    if (options.generatedData.empty())
        inputs.push_back({&options.dataPath, MAX_UNPACKED_SIZE});
    // A photo the build converts is counted by what it becomes, which only
    // its conversion tells; the build itself stops short of 2 GiB.
    for (size_t i = 0; i < options.media.size(); ++i)
        if (i >= options.conversions.size() || !options.conversions[i].convert)
            inputs.push_back({&options.media[i].path, MAX_UNPACKED_SIZE});
    for (const auto& input : inputs) {
        uint64_t size = 0;
        if (SizeOfInput(*input.first, input.second, &size))
            total += size;
    }
    if (total <= kLargestBuildInputs)
        return true;
    std::string hint = IsSlideshowBuild(options) && options.fit.width == 0
                           ? "; --fit 3840x2160 (INI: fit) shrinks large photos, which may bring them under"
                           : "";
    return Fail(failure, FAULT_REQUEST, options.outputPath + ": the installer cannot hold its inputs: they come to " +
                                            std::to_string(total) + " bytes, and an installer is less than 2 GiB; "
                                            "none of them was read" + hint);
}

NamedInput GatherFile(const std::string& path, uint64_t limit)
{
    NamedInput file;
    file.name = path;
    std::string why;
    FILE* found = OpenFileToRead(path, &file.size, &why);
    if (found == nullptr)
        file.unreadable = path + ": " + why;
    else if (file.size > limit)
        file.unreadable = TooLargeMessage(path, file.size, limit);
    if (found != nullptr)
        std::fclose(found);
    // Opened again only when the build comes to it, and closed after.
    file.open = [path](OpenedInput* opened, std::string* failed) {
        uint64_t size = 0;
        std::string reason;
        FILE* reading = OpenFileToRead(path, &size, &reason);
        if (reading == nullptr) {
            *failed = path + ": " + reason;
            return false;
        }
        opened->source = MakeFileSource(reading);
        opened->close = [reading]() { std::fclose(reading); };
        return true;
    };
    return file;
}

InstallerWriter MakeFileWriter(FILE* file, const std::string& shownPath)
{
    InstallerWriter writer;
    writer.write = [file, shownPath](uint64_t offset, const uint8_t* bytes, size_t n, Failure* failure) {
        // Installers stay below 2 GiB, within reach of fseek on every system.
        bool placed = offset <= 0x7FFFFFFF && (static_cast<uint64_t>(std::ftell(file)) == offset ||
                                               std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0);
        return (placed && std::fwrite(bytes, 1, n, file) == n) ||
               Fail(failure, FAULT_FILE, shownPath + ": cannot write: " + std::strerror(errno));
    };
    return writer;
}

BuildRequest GatherBuildRequest(const BuildOptions& options)
{
    BuildRequest request;
    request.stub = GatherFile(options.stubPath);
    request.saver = GatherFile(options.screenSaverPath);
    if (!options.generatedData.empty())
        request.data = MemoryInput("(slideshow playlist written by vmpack)",
                                   std::vector<uint8_t>(options.generatedData.begin(), options.generatedData.end()));
    else
        request.data = GatherFile(options.dataPath);
    request.uninstaller = GatherFile(options.uninstallerPath);
    if (!options.licencePath.empty())
        request.licence = GatherFile(options.licencePath, kLongestLicenceFile);
    request.name = options.name;
    request.nameOrigin = options.nameOrigin;
    for (size_t i = 0; i < options.media.size(); ++i) {
        const MediaInput& media = options.media[i];
        request.media.push_back({GatherFile(media.path), media.suffix, media.kindMarker, media.origin,
                                 i < options.conversions.size() ? options.conversions[i] : PhotoConversion()});
    }
    request.mediaNumberBase = options.mediaNumberBase;
    request.level = options.level;
    request.storeRaw = options.storeRaw;
    request.encoding = options.encoding;
    request.outputName = options.outputPath;
    return request;
}

bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, Failure* failure,
                    Progress* progress)
{
    SigningTool signing;
    signing.progress = progress;
    if (!options.signCommand.empty() &&
        !PrepareSigningTool(options.signCommand, options.signTimeout, &signing, failure))
        return false;
    if (!CheckOutputIsNoInput(options.outputPath, InputsOf(options), failure) || !CheckInputsFit(options, failure))
        return false;
    BuildRequest request = GatherBuildRequest(options);
    BuildCallbacks callbacks;
    if (progress != nullptr)
        callbacks.progress = [progress](uint64_t done, uint64_t total, const std::string& label) {
            progress->total = total;
            ShowProgress(progress, done, FileNameOfPath(label));
        };
    // Written straight to the output's temporary file as it is built. A
    // build to be signed is made in memory, for the signing tool works on
    // copies of whole files.
    bool ok;
    if (options.signCommand.empty()) {
        ok = WriteFileReplacing(options.outputPath, [&](FILE* file, Failure* writing) {
            return BuildPackage(request, MakeFileWriter(file, options.outputPath), built, writing, callbacks);
        }, failure);
    } else {
        callbacks.sign = [&signing](SignedProgram which, const NamedBytes& program, std::vector<uint8_t>* signedBytes,
                                    Failure* failed) { return SignForBuild(&signing, which, program, signedBytes, failed); };
        std::vector<uint8_t> installer;
        ok = BuildPackage(request, &installer, built, failure, callbacks) &&
             WriteFileReplacing(options.outputPath, [&](FILE* file, Failure* writing) {
                 return std::fwrite(installer.data(), 1, installer.size(), file) == installer.size() ||
                        Fail(writing, FAULT_FILE, options.outputPath + ": cannot write: " + std::strerror(errno));
             }, failure);
    }
    EndSigning(&signing);
    return ok;
}
