#include "signing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The path as one word for the system's command interpreter.
std::string Quoted(const std::string& path)
{
#ifdef _WIN32
    return "\"" + path + "\"";  // Windows file names cannot hold a quote
#else
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool Has(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

bool RunCommand(const std::string& command, const std::string& shownAs, Failure* failure)
{
    std::fflush(stdout);
    std::fflush(stderr);
    int status = std::system(command.c_str());
    if (status != 0)
        return Fail(failure, FAULT_FILE, shownAs + ": the signing command failed (status " + std::to_string(status) +
                                             "): " + command);
    return true;
}

}  // namespace

bool CheckSigningCommand(const std::string& command, Failure* failure)
{
    if (Has(command, "{file}") || (Has(command, "{in}") && Has(command, "{out}")))
        return true;
    return Fail(failure, FAULT_REQUEST,
                "--sign-command must name the file to sign with {file}, or with {in} and {out}: \"" + command + "\"");
}

bool SignFile(const std::string& command, const std::string& path, const std::string& shownAs, Failure* failure)
{
    if (Has(command, "{file}"))
        return RunCommand(ReplaceAll(command, "{file}", Quoted(path)), shownAs, failure);
    std::string signedCopy = path + ".signed";
    std::error_code ignored;
    fs::remove(signedCopy, ignored);
    std::string text = ReplaceAll(ReplaceAll(command, "{in}", Quoted(path)), "{out}", Quoted(signedCopy));
    if (!RunCommand(text, shownAs, failure))
        return fs::remove(signedCopy, ignored), false;
    std::error_code error;
    if (!fs::is_regular_file(signedCopy, error) || fs::file_size(signedCopy, error) == 0) {
        fs::remove(signedCopy, ignored);
        return Fail(failure, FAULT_FILE, shownAs + ": the signing command wrote no signed copy to {out}: " + text);
    }
    fs::rename(signedCopy, path, error);
    if (error)
        return fs::remove(signedCopy, ignored),
               Fail(failure, FAULT_FILE, shownAs + ": cannot replace it with its signed copy: " + error.message());
    return true;
}

bool SignPackedPrograms(BuildOptions* options, std::string* scratch, Failure* failure)
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error)
        return Fail(failure, FAULT_FILE, "no temporary folder for signing: " + error.message());
    std::random_device random;
    folder /= "vmpack-sign-" + std::to_string(random());
    if (!fs::create_directory(folder, error))
        return Fail(failure, FAULT_FILE, folder.string() + ": cannot create it for signing");
    *scratch = folder.string();
    struct { std::string* path; const char* name; } programs[] = {
        {&options->screenSaverPath, "saver"}, {&options->uninstallerPath, "uninstaller"}};
    for (auto& program : programs) {
        fs::path copy = folder / program.name;
        copy += fs::path(*program.path).extension();
        if (!fs::copy_file(*program.path, copy, error))
            return Fail(failure, FAULT_FILE, *program.path + ": cannot copy it for signing: " + error.message());
        if (!SignFile(options->signCommand, copy.string(), *program.path, failure))
            return false;
        *program.path = copy.string();
    }
    return true;
}

void RemoveScratch(const std::string& scratch)
{
    std::error_code ignored;
    if (!scratch.empty())
        fs::remove_all(scratch, ignored);
}
