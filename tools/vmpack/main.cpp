// vmpack: builds screen-saver installers and lists, verifies and extracts
// them without running them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

#ifndef VMPACK_VERSION
#define VMPACK_VERSION "0.0.0"
#endif

static bool ParseMedia(const std::string& spec, MediaInput* media, std::string* error)
{
    // PATH[,SUFFIX[,KIND]] with KIND one of juk_, juke, file.
    size_t first = spec.find(',');
    media->path = spec.substr(0, first);
    media->suffix = DefaultMediaSuffix(media->path);
    media->kindMarker = '_';
    if (first == std::string::npos)
        return true;
    size_t second = spec.find(',', first + 1);
    media->suffix = spec.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second == std::string::npos)
        return true;
    std::string kind = spec.substr(second + 1);
    if (kind == "juk_")
        media->kindMarker = '_';
    else if (kind == "juke")
        media->kindMarker = 0;
    else if (kind == "file")
        media->kindMarker = ' ';
    else {
        *error = "media kind \"" + kind + "\" is not one of juk_, juke, file";
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    CLI::App app{"vmpack: build, list, verify and extract screen-saver installers"};
    app.set_version_flag("--version", "vmpack " VMPACK_VERSION);
    app.require_subcommand(1);

    BuildOptions build;
    std::vector<std::string> mediaSpecs;
    std::string level = "best";
    CLI::App* cmdBuild = app.add_subcommand("build", "Build an installer from a stub and the files to install");
    cmdBuild->add_option("--stub", build.stubPath, "Installer stub (vminst.exe)")->required()->check(CLI::ExistingFile);
    cmdBuild->add_option("-o,--output", build.outputPath, "Installer to write")->required();
    cmdBuild->add_option("--name", build.name, "Screen-saver name")->required();
    cmdBuild->add_option("--licence,--license", build.licencePath, "Licence text file shown before installing")
        ->check(CLI::ExistingFile);
    cmdBuild->add_option("--saver", build.screenSaverPath, "The screen saver program (.scr)")->required()
        ->check(CLI::ExistingFile);
    cmdBuild->add_option("--data", build.dataPath, "The screen saver's data file")->required()
        ->check(CLI::ExistingFile);
    cmdBuild->add_option("--uninstaller", build.uninstallerPath, "The uninstaller program")->required()
        ->check(CLI::ExistingFile);
    cmdBuild->add_option("--media", mediaSpecs, "Media file as PATH[,SUFFIX[,KIND]]; KIND is juk_ (default), juke or file");
    cmdBuild->add_option("--media-base", build.mediaNumberBase, "Number of the first media file")
        ->capture_default_str();
    cmdBuild->add_option("--level", level, "Compression: fast, normal or best")
        ->check(CLI::IsMember({"fast", "normal", "best"}))->capture_default_str();
    cmdBuild->add_flag("--store", build.storeRaw, "Store every file raw, without compression");

    std::string installer, folder = ".";
    std::vector<std::string> patterns;
    bool overwrite = false;
    CLI::App* cmdList = app.add_subcommand("list", "List what an installer holds");
    cmdList->add_option("installer", installer, "Built installer")->required();
    CLI::App* cmdVerify = app.add_subcommand("verify", "Decode every packaged file and report damage");
    cmdVerify->add_option("installer", installer, "Built installer")->required();
    CLI::App* cmdExtract = app.add_subcommand("extract", "Restore the packaged files into a folder");
    cmdExtract->add_option("installer", installer, "Built installer")->required();
    cmdExtract->add_option("-o,--output", folder, "Folder to write into")->capture_default_str();
    cmdExtract->add_option("-i,--include", patterns, "Only files whose name matches this pattern");
    cmdExtract->add_flag("-f,--force", overwrite, "Overwrite files that already exist");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? EXIT_OK : EXIT_USAGE;
    }

    if (cmdBuild->parsed()) {
        for (const std::string& spec : mediaSpecs) {
            MediaInput media;
            std::string error;
            if (!ParseMedia(spec, &media, &error))
                return Fail(EXIT_USAGE, error);
            build.media.push_back(media);
        }
        build.level = level == "fast" ? ENCODE_FAST : level == "normal" ? ENCODE_NORMAL : ENCODE_BEST;
        return RunBuild(build);
    }
    if (cmdList->parsed())
        return RunList(installer);
    if (cmdVerify->parsed())
        return RunVerify(installer);
    if (cmdExtract->parsed())
        return RunExtract(installer, folder, patterns, overwrite);
    return EXIT_USAGE;
}
