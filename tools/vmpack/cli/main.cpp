// vmpack: builds screen-saver installers and lists, verifies and extracts
// them without running them.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "build_file.h"
#include "commands.h"
#include "companion_files.h"
#include "console.h"
#include "decoder_messages.h"
#include "help_text.h"
#include "package/installer_file_name.h"
#include "media/photo_conversion.h"
#include "left_out_report.h"
#include "printed_lines.h"
#include "program_arguments.h"
#include "slideshow_input.h"
#include "request/word_suggestion.h"

#ifndef VMPACK_VERSION
// Used only when the build defines no version, so the --version line always has something to
// print.
#define VMPACK_VERSION "0.0.0"
#endif
// Which build this is, e.g. "Linux x86_64" or "Windows x86_64".
#ifndef VMPACK_BUILD
#define VMPACK_BUILD "unknown"
#endif

namespace {

// Every command takes --version and -q.
void AddCommonFlags(CLI::App* app, bool* quiet)
{
    // Both values are pasted into the literal at compile time, e.g. "vmpack 0.0.0 (unknown
    // build)".
    app->set_version_flag("--version", "vmpack " VMPACK_VERSION " (" VMPACK_BUILD " build)");
    app->add_flag("-q,--quiet", *quiet, "No progress and no listing (errors are still printed)");
}

// Each setting's flag, made from the settings table, and what the command
// line gave it.
struct FlagGiven {
    // Points into the BuildSettings table, which outlives the parse.
    const BuildSetting* setting;
    // CLI11's option; its count() is how ApplySettingFlags tells a flag that was given from one
    // left at its default.
    CLI::Option* option;
    // CLI11 writes into this vector (or into its first element) while parsing, so each entry must
    // not move after its option is added.
    std::vector<std::string> values;
    bool on = false;  // a switch's
};

// Settings without flags get no entry. Switches bind to on. FLAG_VALUES settings collect every
// occurrence in values. Any other setting binds to the single element values.front().
std::vector<FlagGiven> AddSettingFlags(CLI::App* build)
{
    std::vector<FlagGiven> given;
    given.reserve(BuildSettings().size());  // the options keep pointers into it
    for (const BuildSetting& s : BuildSettings()) {
        if (s.flags == nullptr)
            continue;
        given.push_back(FlagGiven{&s, nullptr, {}});
        FlagGiven& g = given.back();
        if (s.form == FLAG_SWITCH || s.form == FLAG_SWITCH_PAIR) {
            g.option = build->add_flag(s.flags, g.on, s.flagHelp);
            continue;
        }
        // Media flags show their spec syntax rather than the table's value name.
        std::string valueName = s.section == SECTION_MEDIA ? "PATH[,SUFFIX[,KIND]]" : SettingValueName(s);
        if (s.form == FLAG_VALUES) {
            g.option = build->add_option(s.flags, g.values, s.flagHelp)->type_name(valueName);
            continue;
        }
        // The single value starts as the setting's default, so capture_default_str has something
        // to show in --help.
        g.values.assign(1, SettingDefault(s));
        g.option = build->add_option(s.flags, g.values.front(), s.flagHelp)->type_name(valueName);
        if (s.showsDefault)
            g.option->capture_default_str();
    }
    return given;
}

// The flags given, over what the --from file said, in the table's order.
bool ApplySettingFlags(const std::vector<FlagGiven>& given, BuildOptions* options, Failure* failure)
{
    for (const FlagGiven& g : given) {
        const BuildSetting& s = *g.setting;
        if (g.option->count() == 0)
            continue;
        if (s.section == SECTION_MEDIA) {
            options->media.clear();
            for (const std::string& spec : g.values) {
                MediaInput m;
                if (!ParseMediaSpec(spec, &m, failure))
                    return false;
                options->media.push_back(m);
            }
            continue;
        }
        if (s.clear != nullptr)
            s.clear(options);
        std::vector<std::string> values = g.values;
        // A switch becomes "yes" or "no", so it goes through the same parse as the INI value.
        if (s.form == FLAG_SWITCH || s.form == FLAG_SWITCH_PAIR)
            values.assign(1, g.on ? "yes" : "no");
        for (const std::string& value : values)
            if (!s.parse(value, options))
                return Fail(failure, FAULT_REQUEST, FlagRefusal(s, value));
        // Records that the name came from the command line.
        if (std::string(s.key) == "name")
            options->nameOrigin = "--name";
    }
    return true;
}

// The option an unknown "--word" of the command line most likely meant,
// as " (did you mean --caption?)", or nothing.
std::string SuggestedOption(const CLI::App& command, const std::vector<std::string>& args)
{
    std::vector<std::string> known;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames())
            known.push_back("--" + name);
    for (const std::string& arg : args) {
        std::string word = arg.substr(0, arg.find('='));
        if (word.rfind("--", 0) != 0 || std::find(known.begin(), known.end(), word) != known.end())
            continue;
        std::string meant = ClosestKnownWord(word, known);
        return meant.empty() ? "" : " (did you mean " + meant + "?)";
    }
    return "";
}

// A command-line error as one line, like every other error.
int ReportUsage(const CLI::App& app, const CLI::ParseError& e, const std::vector<std::string>& args)
{
    // CLI11's message may span lines; they are joined so the error stays a single line.
    std::string what = e.what();
    for (char& c : what)
        if (c == '\n')
            c = ' ';
    std::string command = "vmpack";
    const CLI::App* parsed = &app;
    // Each parsed subcommand is added to the name, e.g. "vmpack build". The last one is the app
    // whose options the suggestion searches.
    for (const CLI::App* sub : app.get_subcommands()) {
        command += " " + sub->get_name();
        parsed = sub;
    }
    // Only unknown-argument errors get a suggestion.
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr)
        what += SuggestedOption(*parsed, args);
    return Report({FAULT_REQUEST, what + " (see " + command + " --help)"});
}

// The command line parsed and run.
int RunCommandLine(int argc, char** argv)
{
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    bool quiet = false;
    CLI::App app{"vmpack: build, list, verify and extract screen-saver installers", "vmpack"};
    app.footer(kExitStatusHelp);
    AddCommonFlags(&app, &quiet);
    // Exactly one of build, list, verify or extract must be given.
    app.require_subcommand(1);
    // Options are spelled "-x" and "--name" on every system; an argument
    // such as "/tmp/x.exe" is a path, never a Windows-style "/option".
    app.allow_windows_style_options(false);

    std::string from;
    CLI::App* build = app.add_subcommand("build", "Build an installer from a stub and the files to install");
    // The build's help ends with every reference section, the INI keys among them, in this order.
    build->footer(std::string(kMediaHelp) + "\n\n" + kSlideshowHelp + "\n\n" + IniHelp() + "\n\n" + kTextHelp + "\n\n" +
                  kSigningHelp + "\n\n" + kExitStatusHelp);
    build->add_option("--from", from, "Read the build from this INI file (keys below)")->type_name("PATH");
    std::vector<FlagGiven> given = AddSettingFlags(build);
    // folder defaults to the current folder, and --help shows that default.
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
    extract->add_option("-o,--output", folder, "Folder to write into (missing folders are created)")
        ->type_name("FOLDER")->capture_default_str();
    extract->add_option("-i,--include", patterns, "Only files whose name matches (repeatable; each must match one)")
        ->type_name("PATTERN");
    extract->add_flag("-f,--force", overwrite, "Replace existing files (a link itself, never what it points to)");
    // All subcommands share one quiet flag and the version flag. build already has its longer
    // footer.
    for (CLI::App* sub : {build, list, verify, extract}) {
        AddCommonFlags(sub, &quiet);
        if (sub != build)
            sub->footer(kExitStatusHelp);
    }

    // A first word that is neither an option nor a command is refused here, with a message naming
    // the four commands.
    bool known = false;
    for (CLI::App* sub : {build, list, verify, extract})
        known = known || (args.size() > 1 && sub->get_name() == args[1]);
    if (args.size() > 1 && args[1].rfind('-', 0) != 0 && !known)
        return Report({FAULT_REQUEST, "\"" + args[1] +
                                          "\" is not a command: build, list, verify or extract (see vmpack --help)"});
    try {
        // CLI11 takes the arguments last first, without the program's name.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        // After reversal the program's name is last; an empty argument list is left as it is.
        if (!reversed.empty())
            reversed.pop_back();
        app.parse(reversed);
    } catch (const CLI::Success& e) {
        // Raised for --help and --version; app.exit prints what was asked and gives the exit
        // status.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsage(app, e, args);
    }

    if (build->parsed()) {
        BuildOptions options;
        Failure failure;
        // The --from file is read first, so the flags applied next override it.
        if (!from.empty() && !LoadBuildManifest(from, &options, &failure))
            return Report(failure);
        if (!ApplySettingFlags(given, &options, &failure))
            return Report(failure);
        // Without --stub, the stub beside vmpack is used.
        if (options.stubPath.empty())
            options.stubPath = CompanionFilePath("vminst.exe");
        // --fit needs the photo libraries. It is checked before the slideshow is prepared, so no
        // picture work starts.
        if (options.fit.width != 0 && !PhotoConversionBuilt())
            return Report({FAULT_REQUEST, "build: --fit: this vmpack was built without the photo libraries, so it "
                                          "shrinks no picture; build on a vmpack that has them"});
        if (options.fit.width != 0 && !IsSlideshowBuild(options))
            return Report({FAULT_REQUEST, "build: --fit makes sense only with --pictures (a slideshow)"});
        // The output name is derived from --name only when no output was given. Either way it then
        // gets the installer extension.
        if (options.outputPath.empty() && !options.name.empty())
            options.outputPath = DefaultInstallerFileName(options.name);
        if (!options.outputPath.empty())
            options.outputPath = WithInstallerExtension(options.outputPath);
        // The report is printed whether or not preparation succeeded, so skipped files are always
        // shown.
        if (IsSlideshowBuild(options)) {
            SlideshowLeftOut leftOut;
            bool prepared = PrepareSlideshow(&options, &leftOut, &failure);
            // Every file that cannot be used, and what was skipped, in one
            // report; a refusal for them ends it in one line.
            for (const std::string& line : LeftOutReport(leftOut.files, leftOut.refused))
                PrintLine(stderr, line);
            if (!prepared)
                return Report(leftOut.refused && CountRefusing(leftOut.files) > 1
                                  ? Failure{failure.kind, RefusalAfterReport(leftOut.files)}
                                  : failure);
        } else if (!options.soundPaths.empty()) {
            return Report({FAULT_REQUEST, "build: --sounds makes sense only with --pictures (a slideshow); other "
                                          "media files are given with --media"});
        }
        if (options.uninstallerPath.empty())
            options.uninstallerPath = CompanionFilePath("UNINSTAL.exe");
        // Data can come from a file or be generated; only both missing counts.
        bool noData = options.dataPath.empty() && options.generatedData.empty();
        // Names the first setting missing in this order: stub, output, name, saver, data,
        // uninstaller. The stub and uninstaller were given companion defaults above, so they are
        // named only if those came back empty.
        const char* missing = options.stubPath.empty() ? "--stub" : options.outputPath.empty() ? "--output"
                            : options.name.empty() ? "--name" : options.screenSaverPath.empty() ? "--saver (or --pictures)"
                            : noData ? "--data" : options.uninstallerPath.empty() ? "--uninstaller"
                                                                                   : nullptr;
        if (missing != nullptr)
            return Report({FAULT_REQUEST, std::string("build: ") + missing +
                                              " is required (as a flag or in the --from file; see vmpack build --help)"});
        return RunBuild(options, quiet);
    }
    if (list->parsed())
        return RunList(installer, json, quiet);
    if (verify->parsed())
        return RunVerify(installer, quiet);
    if (extract->parsed())
        return RunExtract(installer, folder, patterns, overwrite, quiet);
    // Reached only if no subcommand reports being parsed.
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    // The console is prepared before anything is printed.
    PrepareConsoleOutput();
    SetDecoderMessageCatcher(CatchDecoderMessages);
    // The whole command line runs inside RunCommand, which supplies the exit status.
    return RunCommand([&] { return RunCommandLine(argc, argv); });
}
