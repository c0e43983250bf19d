/*
 * Turns BuildOptions into an installer on disk. BuildInstaller prepares the signing tool when a
 * command is given, refuses an output that is also one of the inputs, gathers a BuildRequest whose
 * files are sized now but opened only as BuildPackage reaches them, and checks that the total
 * fits. An unsigned build streams through a file writer into the output's replacement file. A
 * signed one is built in memory, so the sign callback can hand whole programs to the tool, and is
 * then written in one piece. EndSigning runs after either kind of build.
 */
#include "builder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "open_file.h"
#include "package/inputs_fit.h"
#include "output_files.h"
#include "path_names.h"
#include "signing.h"
#include "slideshow_input.h"

namespace {

// Every path the options name, each paired with the flag that names it, including the manifest and
// both hand-listed and planned media, for CheckOutputIsNoInput; empty paths are listed too.
std::vector<InputFile> InputsOf(const BuildOptions& options)
{
    std::vector<InputFile> inputs = {{"--stub", options.stubPath}, {"--saver", options.screenSaverPath},
                                     {"--data", options.dataPath}, {"--uninstaller", options.uninstallerPath},
                                     {"--licence", options.licencePath}, {"--from", options.iniPath}};
    for (const MediaInput& media : options.media)
        inputs.push_back({"--media", media.path});
    for (const MediaBytes& media : options.plannedMedia)
        inputs.push_back({"--media", media.file.name});
    return inputs;
}

}  // namespace

bool CheckInputsFit(const BuildOptions& options, const BuildRequest& request, uint64_t listed, Failure* failure)
{
    // The --fit hint is added only to a slideshow build with no fit width, since with a width set
    // --fit was already given.
    std::string hint = IsSlideshowBuild(options) && options.fit.width == 0
                           ? "; --fit 3840x2160 (INI: fit) shrinks large photos, which may bring them under"
                           : "";
    return CheckInputsFit(SizeOfRequestInputs(request) + listed, options.outputPath, hint, failure);
}

NamedInput GatherFile(const std::string& path, uint64_t limit)
{
    NamedInput file;
    file.name = path;
    std::string why;
    // Opened now only to learn the size and whether it can be read; a failure is stored in
    // unreadable instead of returned, so the build reports it when it reaches this input.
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
    // When the file position already equals offset, as it does for writes in order, no seek is
    // made; offsets past 0x7FFFFFFF are refused because fseek takes a long, which may be 32 bits.
    writer.write = [file, shownPath](uint64_t offset, const uint8_t* bytes, size_t n, Failure* failure) {
        // Installers stay below 2 GiB, within reach of fseek on every system.
        bool placed = offset <= 0x7FFFFFFF && (static_cast<uint64_t>(std::ftell(file)) == offset ||
                                               std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0);
        // A failed seek or a short write both give FAULT_FILE, with the errno text after the shown
        // path.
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
    // Data vmpack wrote for a slideshow is taken from memory in place of dataPath.
    if (!options.generatedData.empty())
        request.data = SlideshowDataInput(options.generatedData);
    else
        request.data = GatherFile(options.dataPath);
    request.uninstaller = GatherFile(options.uninstallerPath);
    // A licence is optional and is capped at kLongestLicenceFile rather than the default limit.
    if (!options.licencePath.empty())
        request.licence = GatherFile(options.licencePath, kLongestLicenceFile);
    request.name = options.name;
    request.nameOrigin = options.nameOrigin;
    // Each hand-listed media file carries a default-constructed PhotoConversion, unlike the
    // planned records appended below.
    for (const MediaInput& media : options.media)
        request.media.push_back({GatherFile(media.path), media.suffix, media.kindMarker, media.origin,
                                 PhotoConversion()});
    // Found and checked by the plan already: neither listed nor sized again.
    request.media.insert(request.media.end(), options.plannedMedia.begin(), options.plannedMedia.end());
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
    // The signing command is checked and prepared first, so a bad command fails the build before
    // any input is opened or sized.
    if (!options.signCommand.empty() &&
        !PrepareSigningTool(options.signCommand, options.signTimeout, &signing, failure))
        return false;
    // Checked before gathering, so a build that would overwrite one of its own inputs stops before
    // any input is opened.
    if (!CheckOutputIsNoInput(options.outputPath, InputsOf(options), failure))
        return false;
    BuildRequest request = GatherBuildRequest(options);
    // Once for each build: a slideshow's inputs were counted as its
    // folders were listed, unless photos are shrunk to fit, which only the
    // plan knows; those are counted here, by what the plan kept.
    if (!CountsInputsWhenListed(options) && !CheckInputsFit(options, request, 0, failure))
        return false;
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
    // Reached after either branch, whether or not the build succeeded.
    EndSigning(&signing);
    return ok;
}
