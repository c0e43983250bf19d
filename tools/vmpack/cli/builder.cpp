#include "builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "open_file.h"
#include "output_files.h"
#include "path_names.h"
#include "signing.h"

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

}  // namespace

NamedBytes GatherFile(const std::string& path, uint64_t limit)
{
    NamedBytes file;
    file.name = path;
    if (!ReadWholeFile(path, &file.bytes, &file.unreadable, limit))
        file.bytes.clear();
    else
        file.unreadable.clear();
    return file;
}

BuildRequest GatherBuildRequest(const BuildOptions& options)
{
    BuildRequest request;
    request.stub = GatherFile(options.stubPath);
    request.saver = GatherFile(options.screenSaverPath);
    if (!options.generatedData.empty())
        request.data = {"(slideshow playlist written by vmpack)",
                        std::vector<uint8_t>(options.generatedData.begin(), options.generatedData.end()), ""};
    else
        request.data = GatherFile(options.dataPath);
    request.uninstaller = GatherFile(options.uninstallerPath);
    if (!options.licencePath.empty())
        request.licence = GatherFile(options.licencePath, kLongestLicenceFile);
    request.name = options.name;
    request.nameOrigin = options.nameOrigin;
    for (const MediaInput& media : options.media)
        request.media.push_back({GatherFile(media.path), media.suffix, media.kindMarker, media.origin});
    request.mediaNumberBase = options.mediaNumberBase;
    request.level = options.level;
    request.storeRaw = options.storeRaw;
    request.encoding = options.encoding;
    request.outputName = options.outputPath;
    return request;
}

bool WriteInstaller(const std::string& path, const std::vector<uint8_t>& bytes, Failure* failure)
{
    return WriteFileReplacing(path, [&](FILE* file, Failure* writing) {
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ||
               Fail(writing, FAULT_FILE, path + ": cannot write: " + std::strerror(errno));
    }, failure);
}

bool BuildInstaller(const BuildOptions& options, std::vector<BuiltRecord>* built, Failure* failure,
                    Progress* progress)
{
    SigningTool signing;
    signing.progress = progress;
    if (!options.signCommand.empty() &&
        !PrepareSigningTool(options.signCommand, options.signTimeout, &signing, failure))
        return false;
    if (!CheckOutputIsNoInput(options.outputPath, InputsOf(options), failure))
        return false;
    BuildRequest request = GatherBuildRequest(options);
    BuildCallbacks callbacks;
    if (progress != nullptr)
        callbacks.progress = [progress](uint64_t done, uint64_t total, const std::string& label) {
            progress->total = total;
            ShowProgress(progress, done, FileNameOfPath(label));
        };
    if (!options.signCommand.empty())
        callbacks.sign = [&signing](SignedProgram which, const NamedBytes& program, std::vector<uint8_t>* signedBytes,
                                    Failure* failed) { return SignForBuild(&signing, which, program, signedBytes, failed); };
    std::vector<uint8_t> installer;
    bool ok = BuildPackage(request, &installer, built, failure, callbacks);
    EndSigning(&signing);
    return ok && WriteInstaller(options.outputPath, installer, failure);
}
