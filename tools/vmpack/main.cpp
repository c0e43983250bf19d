// vmpack: builds screen-saver installers and lists, verifies and extracts
// them without running them.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "build_manifest.h"
#include "commands.h"

#ifndef VMPACK_VERSION
// Used when the build defines no version of its own.
#define VMPACK_VERSION "0.0.0"
#endif

static const char kExitStatuses[] =
    "Exit status: 0 success, 1 usage error, 2 damaged installer or input/output error.";

int main(int argc, char** argv)
{
    CLI::App app{"vmpack: build, list, verify and extract screen-saver installers"};
    app.footer(kExitStatuses);
    app.set_version_flag("--version", "vmpack " VMPACK_VERSION);
    // Exactly one subcommand must be given, so after a successful parse exactly one of the
    // parsed() branches below runs.
    app.require_subcommand(1);

    // flags receives only what the command line gave. The build starts from the INI file's options
    // and takes a flag's value only when that option was actually given, so a flag's default never
    // hides a value from --from.
    BuildOptions flags;
    std::string from;
    std::vector<std::string> mediaSpecs;
    std::string level = "best";
    CLI::App* build = app.add_subcommand("build", "Build an installer from a stub and the files to install");
    build->footer("Media files are PATH[,SUFFIX[,KIND]]: SUFFIX defaults to the upper-case extension, KIND is "
                  "juk_ (default), juke or file. Every value can also come from an INI file given with --from; "
                  "flags win over the file.");
    // ExistingFile turns a missing INI file into a parse error before any loading.
    build->add_option("--from", from, "Read the build from this INI file")->check(CLI::ExistingFile);
    CLI::Option* stub = build->add_option("--stub", flags.stubPath, "Installer stub (vminst.exe)");
    CLI::Option* output = build->add_option("-o,--output", flags.outputPath, "Installer to write");
    CLI::Option* name = build->add_option("--name", flags.name, "Screen-saver name");
    CLI::Option* licence = build->add_option("--licence,--license", flags.licencePath,
                                             "Licence text shown before installing");
    CLI::Option* saver = build->add_option("--saver", flags.screenSaverPath, "The screen saver program (.scr)");
    CLI::Option* data = build->add_option("--data", flags.dataPath, "The screen saver's data file");
    CLI::Option* uninstaller = build->add_option("--uninstaller", flags.uninstallerPath, "The uninstaller program");
    CLI::Option* media = build->add_option("--media", mediaSpecs, "A media file (repeatable)");
    CLI::Option* base = build->add_option("--media-base", flags.mediaNumberBase, "Number of the first media file")
                            ->capture_default_str();
    CLI::Option* levelOption = build->add_option("--level", level, "Compression: fast, normal or best")
                                   ->check(CLI::IsMember({"fast", "normal", "best"}))
                                   ->capture_default_str();
    build->add_flag("--store", flags.storeRaw, "Store every file raw, without compression");

    // installer is shared by list, verify and extract, since only one of them is parsed; folder
    // defaults to the current folder.
    std::string installer, folder = ".";
    std::vector<std::string> patterns;
    bool overwrite = false, json = false;
    CLI::App* list = app.add_subcommand("list", "List what an installer holds (checks that every file decodes)");
    list->add_option("installer", installer, "Built installer")->required();
    list->add_flag("--json", json, "Print the listing as JSON");
    CLI::App* verify = app.add_subcommand("verify", "Decode every packaged file and report each one");
    verify->add_option("installer", installer, "Built installer")->required();
    CLI::App* extract = app.add_subcommand("extract", "Restore the packaged files into a folder");
    extract->add_option("installer", installer, "Built installer")->required();
    extract->add_option("-o,--output", folder, "Folder to write into")->capture_default_str();
    extract->add_option("-i,--include", patterns, "Only files whose name matches this pattern (repeatable)");
    extract->add_flag("-f,--force", overwrite, "Overwrite files that already exist");
    for (CLI::App* sub : {build, list, verify, extract})
        sub->footer(kExitStatuses);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, version or error. A --help or --version request yields 0 and
        // exits with EXIT_OK; any other parse error is a usage error.
        return app.exit(e) == 0 ? EXIT_OK : EXIT_USAGE;
    }

    if (build->parsed()) {
        BuildOptions options;
        std::string error;
        // Without --from, options keeps its defaults; a manifest that cannot be loaded ends the
        // run as a usage error, with the loader's message.
        if (!from.empty() && !LoadBuildManifest(from, &options, &error))
            return Fail(EXIT_USAGE, error);
        // Pairs each string option with its field in options and its parsed value in flags, so one
        // loop applies the overrides.
        struct { CLI::Option* option; std::string* target; const std::string* value; } strings[] = {
            {stub, &options.stubPath, &flags.stubPath}, {output, &options.outputPath, &flags.outputPath},
            {name, &options.name, &flags.name}, {licence, &options.licencePath, &flags.licencePath},
            {saver, &options.screenSaverPath, &flags.screenSaverPath}, {data, &options.dataPath, &flags.dataPath},
            {uninstaller, &options.uninstallerPath, &flags.uninstallerPath},
        };
        for (auto& s : strings)
            if (s.option->count() > 0)
                *s.target = *s.value;
        // count() counts only occurrences actually given, so the captured default of --media-base
        // never overrides the manifest.
        if (base->count() > 0)
            options.mediaNumberBase = flags.mediaNumberBase;
        // IsMember has already limited level to fast, normal or best, so ParseLevel sees only
        // those.
        if (levelOption->count() > 0) {
            bool ok;
            options.level = ParseLevel(level, &ok);
        }
        // --store can only switch raw storage on; it cannot turn off raw storage set in the
        // manifest.
        options.storeRaw = options.storeRaw || flags.storeRaw;
        // Any --media replaces the manifest's whole media list rather than adding to it; the first
        // spec that fails to parse ends the run.
        if (media->count() > 0) {
            options.media.clear();
            for (const std::string& spec : mediaSpecs) {
                MediaInput m;
                if (!ParseMediaSpec(spec, &m, &error))
                    return Fail(EXIT_USAGE, error);
                options.media.push_back(m);
            }
        }
        // Checked only after merging, so each value may come from either source. The first missing
        // one in this order is reported: with a stub but no output, the message names --output.
        const char* missing = options.stubPath.empty() ? "--stub" : options.outputPath.empty() ? "--output"
                            : options.name.empty() ? "--name" : options.screenSaverPath.empty() ? "--saver"
                            : options.dataPath.empty() ? "--data" : options.uninstallerPath.empty() ? "--uninstaller"
                                                                                                   : nullptr;
        if (missing != nullptr)
            return Fail(EXIT_USAGE, std::string("build: ") + missing + " is required (as a flag or in --from)");
        return RunBuild(options);
    }
    if (list->parsed())
        return RunList(installer, json);
    if (verify->parsed())
        return RunVerify(installer);
    if (extract->parsed())
        return RunExtract(installer, folder, patterns, overwrite);
    // Reached only if none of the four subcommands above reports being parsed.
    return EXIT_USAGE;
}
