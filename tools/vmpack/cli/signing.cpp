#include "signing.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "open_file.h"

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

namespace {

// Makes the scratch folder the program copies are signed in.
bool MakeScratch(SigningSession* session, Failure* failure)
{
    std::error_code error;
    fs::path folder = fs::temp_directory_path(error);
    if (error)
        return Fail(failure, FAULT_FILE, "no temporary folder for signing: " + error.message());
    std::random_device random;
    folder /= "vmpack-sign-" + std::to_string(random());
    if (!fs::create_directory(folder, error))
        return Fail(failure, FAULT_FILE, folder.string() + ": cannot create it for signing");
    session->scratch = folder.string();
    return true;
}

bool ReadSigned(const std::string& path, std::vector<uint8_t>* bytes, Failure* failure)
{
    std::string error;
    return ReadWholeFile(path, bytes, &error) || Fail(failure, FAULT_FILE, error);
}

}  // namespace

bool SignForBuild(SigningSession* session, SignedProgram which, const NamedBytes& program,
                  std::vector<uint8_t>* signedBytes, Failure* failure)
{
    if (which == SIGN_INSTALLER) {
        EndProgress(session->progress);
        session->outputWritten = WriteInstaller(session->output, program.bytes, failure);
        return session->outputWritten && SignFile(session->command, session->output, session->output, failure) &&
               ReadSigned(session->output, signedBytes, failure);
    }
    if (session->scratch.empty() && !MakeScratch(session, failure))
        return false;
    fs::path copy = fs::path(session->scratch) / (which == SIGN_SAVER ? "saver" : "uninstaller");
    copy += fs::path(program.name).extension();
    std::error_code error;
    if (!fs::copy_file(program.name, copy, error))
        return Fail(failure, FAULT_FILE, program.name + ": cannot copy it for signing: " + error.message());
    return SignFile(session->command, copy.string(), program.name, failure) &&
           ReadSigned(copy.string(), signedBytes, failure);
}

void EndSigning(SigningSession* session, bool built)
{
    std::error_code ignored;
    if (!session->scratch.empty())
        fs::remove_all(session->scratch, ignored);
    if (!built && session->outputWritten)
        std::remove(session->output.c_str());
}
