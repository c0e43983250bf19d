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
#include "installer_file_name.h"
#include "photo_conversion.h"
#include "left_out_report.h"
#include "printed_lines.h"
#include "program_arguments.h"
#include "slideshow_input.h"
#include "word_suggestion.h"

#ifndef VMPACK_VERSION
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
    app->set_version_flag("--version", "vmpack " VMPACK_VERSION " (" VMPACK_BUILD " build)");
    app->add_flag("-q,--quiet", *quiet, "No progress and no listing (errors are still printed)");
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
    std::string what = e.what();
    for (char& c : what)
        if (c == '\n')
            c = ' ';
    std::string command = "vmpack";
    const CLI::App* parsed = &app;
    for (const CLI::App* sub : app.get_subcommands()) {
        command += " " + sub->get_name();
        parsed = sub;
    }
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
    app.require_subcommand(1);
    // Options are spelled "-x" and "--name" on every system; an argument
    // such as "/tmp/x.exe" is a path, never a Windows-style "/option".
    app.allow_windows_style_options(false);

    BuildOptions flags;
    std::string from;
    std::vector<std::string> mediaSpecs;
    std::string level = "best";
    CLI::App* build = app.add_subcommand("build", "Build an installer from a stub and the files to install");
    build->footer(std::string(kMediaHelp) + "\n\n" + kSlideshowHelp + "\n\n" + kIniHelp + "\n\n" + kTextHelp + "\n\n" +
                  kSigningHelp + "\n\n" + kExitStatusHelp);
    build->add_option("--from", from, "Read the build from this INI file (keys below)")->type_name("PATH");
    CLI::Option* stub = build->add_option("--stub", flags.stubPath, "Installer stub (default: the vminst.exe that ships with vmpack: beside vmpack.exe, or in share/vistamere)")->type_name("PATH");
    CLI::Option* output = build->add_option("-o,--output", flags.outputPath,
                                            "Installer to write (default: \"NAME Setup.exe\" here; .exe is added to a name without an extension; missing folders are created)")->type_name("PATH");
    CLI::Option* name = build->add_option("--name", flags.name, "Screen-saver name")->type_name("TEXT");
    CLI::Option* licence = build->add_option("--licence,--license", flags.licencePath,
                                             "Licence text shown before installing")->type_name("PATH");
    CLI::Option* saver = build->add_option("--saver", flags.screenSaverPath, "The screen saver program (.scr)")->type_name("PATH");
    CLI::Option* data = build->add_option("--data", flags.dataPath, "The screen saver's data file")->type_name("PATH");
    CLI::Option* uninstaller = build->add_option("--uninstaller", flags.uninstallerPath, "The uninstaller program (default: the UNINSTAL.exe that ships with vmpack: beside vmpack.exe, or in share/vistamere)")->type_name("PATH");
    CLI::Option* media = build->add_option("--media", mediaSpecs, "A media file: PATH[,SUFFIX[,KIND]] (repeatable)")->type_name("PATH[,SUFFIX[,KIND]]");
    CLI::Option* base = build->add_option("--media-base", flags.mediaNumberBase, "Number of the first media file")
                            ->capture_default_str();
    CLI::Option* levelOption = build->add_option("--level", level, "Compression: fast, normal or best")
                                   ->check(CLI::IsMember({"fast", "normal", "best"}))
                                   ->capture_default_str();
    std::string encoding = "utf-8";
    CLI::Option* encodingOption =
        build->add_option("--encoding", encoding, "Text of the name, suffixes and licence: utf-8 or windows-1252")
            ->check(CLI::IsMember({"utf-8", "windows-1252"}, CLI::ignore_case))
            ->capture_default_str();
    CLI::Option* signCommand = build->add_option("--sign-command", flags.signCommand,
                                                 "Signing tool to run, naming the file {file} or {in} {out}")
                                   ->type_name("COMMAND");
    std::string signTimeout;
    CLI::Option* signTimeoutOption =
        build->add_option("--sign-timeout", signTimeout,
                          "Seconds the signing tool may take for one file before it is ended (default 600)")
            ->type_name("SECONDS");
    CLI::Option* store = build->add_flag("--store,!--no-store", flags.storeRaw,
                                         "Store every file raw, without compression (or not)");
    std::vector<std::string> pictureArgs, soundArgs;
    std::string fadeText, soundText, randomText;
    CLI::Option* pictures = build->add_option("--pictures", pictureArgs,
                                              "Make a slideshow of the pictures in these folders (or files)")
                                ->type_name("DIR|FILE");
    CLI::Option* sounds = build->add_option("--sounds", soundArgs, "The slideshow's sounds: folders or files")
                              ->type_name("DIR|FILE");
    std::string secondsText;
    CLI::Validator wholeSeconds(
        [](std::string& value) {
            uint32_t ignored;
            return ParseSeconds(value, &ignored) ? std::string() : "\"" + value + "\" must be " SECONDS_RULE;
        },
        "1..3600");
    CLI::Option* seconds = build->add_option("--seconds", secondsText, "Slideshow: seconds per picture (default 5)")
                               ->check(wholeSeconds)->type_name("SECONDS");
    CLI::Option* fade = build->add_option("--fade", fadeText, "Slideshow: fade between pictures (default yes)")
                            ->type_name("BOOLEAN");
    CLI::Option* sound = build->add_option("--sound", soundText, "Slideshow: play the sounds (default yes)")
                             ->type_name("BOOLEAN");
    CLI::Option* random = build->add_option("--random", randomText, "Slideshow: yes is --order shuffle, no --order sequence")
                              ->type_name("BOOLEAN");
    // The settings chosen among words: --portrait, --screens, --order,
    // --caption, --motion, in the order of SLIDESHOW_CHOICE_KEYS.
    std::string choiceText[5];
    CLI::Option* choice[5];
    const char* choiceHelp[5] = {
        "Slideshow: a picture whose shape is not the screen's over a blurred copy of itself, or black (default fill)",
        "Slideshow: each monitor its own picture, or the same on all (default each)",
        "Slideshow: the pictures in order, or shuffled, each once before any repeats (default sequence)",
        "Slideshow: a caption: none, the date taken, the file name, or both (default none)",
        "Slideshow: a gentle zoom and pan, or none (default none)",
    };
    for (int i = 0; i < 5; ++i) {
        std::string key = SLIDESHOW_CHOICE_KEYS[i];
        std::string rule = ChoiceRule(key);
        for (size_t at; (at = rule.find(", ")) != std::string::npos;)
            rule.replace(at, 2, "|");
        for (size_t at; (at = rule.find(" or ")) != std::string::npos;)
            rule.replace(at, 4, "|");
        choice[i] = build->add_option("--" + key, choiceText[i], choiceHelp[i])->type_name(rule);
    }
    std::string fitText;
    CLI::Option* fit = build->add_option("--fit", fitText,
                                         "Slideshow: shrink pictures larger than this box, e.g. 3840x2160 (default: none)")
                           ->type_name("WIDTHxHEIGHT");
    bool skipUnusable = false;
    CLI::Option* skip = build->add_flag("--skip-unusable", skipUnusable,
                                        "Slideshow: build without the files that cannot be used, and list them");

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
    for (CLI::App* sub : {build, list, verify, extract}) {
        AddCommonFlags(sub, &quiet);
        if (sub != build)
            sub->footer(kExitStatusHelp);
    }

    bool known = false;
    for (CLI::App* sub : {build, list, verify, extract})
        known = known || (args.size() > 1 && sub->get_name() == args[1]);
    if (args.size() > 1 && args[1].rfind('-', 0) != 0 && !known)
        return Report({FAULT_REQUEST, "\"" + args[1] +
                                          "\" is not a command: build, list, verify or extract (see vmpack --help)"});
    try {
        // CLI11 takes the arguments last first, without the program's name.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        if (!reversed.empty())
            reversed.pop_back();
        app.parse(reversed);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsage(app, e, args);
    }

    if (build->parsed()) {
        BuildOptions options;
        Failure failure;
        if (!from.empty() && !LoadBuildManifest(from, &options, &failure))
            return Report(failure);
        struct { CLI::Option* option; std::string* target; const std::string* value; } strings[] = {
            {stub, &options.stubPath, &flags.stubPath}, {output, &options.outputPath, &flags.outputPath},
            {name, &options.name, &flags.name}, {licence, &options.licencePath, &flags.licencePath},
            {saver, &options.screenSaverPath, &flags.screenSaverPath}, {data, &options.dataPath, &flags.dataPath},
            {uninstaller, &options.uninstallerPath, &flags.uninstallerPath},
            {signCommand, &options.signCommand, &flags.signCommand},
        };
        for (auto& s : strings)
            if (s.option->count() > 0)
                *s.target = *s.value;
        if (name->count() > 0)
            options.nameOrigin = "--name";
        if (base->count() > 0)
            options.mediaNumberBase = flags.mediaNumberBase;
        if (levelOption->count() > 0)
            ParseLevel(level, &options.level);
        if (encodingOption->count() > 0)
            ParseTextEncoding(encoding, &options.encoding);
        if (store->count() > 0)
            options.storeRaw = flags.storeRaw;
        if (signTimeoutOption->count() > 0 && !ParseSignTimeout(signTimeout, &options.signTimeout))
            return Report({FAULT_REQUEST, "build: --sign-timeout \"" + signTimeout +
                                              "\" must be a number of seconds from 1 to 86400"});
        if (media->count() > 0) {
            options.media.clear();
            for (const std::string& spec : mediaSpecs) {
                MediaInput m;
                if (!ParseMediaSpec(spec, &m, &failure))
                    return Report(failure);
                options.media.push_back(m);
            }
        }
        if (options.stubPath.empty())
            options.stubPath = CompanionFilePath("vminst.exe");
        if (pictures->count() > 0)
            options.picturePaths = pictureArgs;
        if (sounds->count() > 0)
            options.soundPaths = soundArgs;
        if (seconds->count() > 0)
            ParseSeconds(secondsText, &options.slideshow.seconds);  // checked by its validator
        struct { CLI::Option* option; const std::string* text; bool* target; } switches[] = {
            {fade, &fadeText, &options.slideshow.fade}, {sound, &soundText, &options.slideshow.sound},
            {random, &randomText, &options.slideshow.randomOrder},
        };
        for (auto& s : switches)
            if (s.option->count() > 0 && !ParseBoolean(*s.text, s.target))
                return Report({FAULT_REQUEST, "build: " + s.option->get_name() + " \"" + *s.text +
                                                  "\" must be true/false, yes/no, on/off or 1/0"});
        // After --random, which --order names anew.
        for (int i = 0; i < 5; ++i)
            if (choice[i]->count() > 0 && !ParseChoice(SLIDESHOW_CHOICE_KEYS[i], choiceText[i], &options.slideshow))
                return Report({FAULT_REQUEST, "build: --" + std::string(SLIDESHOW_CHOICE_KEYS[i]) + " \"" +
                                                  choiceText[i] + "\" must be " +
                                                  ChoiceRule(SLIDESHOW_CHOICE_KEYS[i])});
        if (skip->count() > 0)
            options.skipUnusable = skipUnusable;
        if (fit->count() > 0 && !ParseFitBox(fitText, &options.fit))
            return Report({FAULT_REQUEST, "build: --fit \"" + fitText +
                                              "\" must be WIDTHxHEIGHT, each 1..32768 (e.g. 3840x2160)"});
        if (options.fit.width != 0 && !PhotoConversionBuilt())
            return Report({FAULT_REQUEST, "build: --fit: this vmpack was built without the photo libraries, so it "
                                          "shrinks no picture; build on a vmpack that has them"});
        if (options.fit.width != 0 && !IsSlideshowBuild(options))
            return Report({FAULT_REQUEST, "build: --fit makes sense only with --pictures (a slideshow)"});
        if (options.outputPath.empty() && !options.name.empty())
            options.outputPath = DefaultInstallerFileName(options.name);
        if (!options.outputPath.empty())
            options.outputPath = WithInstallerExtension(options.outputPath);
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
        bool noData = options.dataPath.empty() && options.generatedData.empty();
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
    return EXIT_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareConsoleOutput();
    SetDecoderMessageCatcher(CatchDecoderMessages);
    return RunCommand([&] { return RunCommandLine(argc, argv); });
}
