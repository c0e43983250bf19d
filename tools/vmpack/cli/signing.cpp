/*
 * Runs the author's signing command on one program at a time. SignProgramBytes writes the bytes
 * into a scratch folder under a fixed name, and runs the command with its placeholders filled in
 * with those paths. It then reads back the copy the tool left, within a size limit for its kind,
 * and accepts it only if it has a certificate table. The scratch folder is made on first use and
 * removed after each successful signing; EndSigning removes one a failure left behind.
 * SignForBuild is the build's entry point, and it clears the progress bar before the installer is
 * signed.
 */
#include "signing.h"

#include <cerrno>
#include <cstring>

#include "request/command_words.h"
#include "format/constants.h"
#include "open_file.h"
#include "output_files.h"
#include "path_names.h"
#include "package/signature_table.h"
#include "tool_process.h"

namespace {

// The names the tool sees: chosen here, whatever the inputs are called.
const char* CopyName(SignedProgram which)
{
    // Any value other than the saver or the uninstaller is signed as the installer.
    return which == SIGN_SAVER ? "saver.scr" : which == SIGN_UNINSTALLER ? "uninstaller.exe" : "installer.exe";
}

// The most a signed copy can be: a packaged program less than 2 GiB, an
// installer no more than its 32-bit offsets reach (as list reads one).
uint64_t LargestSignedCopy(SignedProgram which)
{
    return which == SIGN_INSTALLER ? uint64_t(UINT32_MAX) : uint64_t(MAX_UNPACKED_SIZE);
}

// Reads the copy the tool left, refusing before any of it is read one that
// is larger than its kind can be, or that is no regular file (a pipe is
// never waited on).
bool ReadSignedCopy(const SigningTool& tool, SignedProgram which, const std::string& copy,
                    const std::string& shownAs, std::vector<uint8_t>* bytes, Failure* failure)
{
    std::string said = shownAs + ": the signing command ";
    FileIdentity identity;
    // No file at the expected path means the tool wrote the copy elsewhere or not at all. The
    // message names the placeholder the copy was expected at.
    if (!FileIdentityOf(copy, &identity))
        return Fail(failure, FAULT_FILE, said + "wrote no signed copy to " + (tool.inPlace ? "{file}" : "{out}") +
                                             ": " + tool.command);
    std::string error;
    uint64_t size = 0;
    uint64_t largest = LargestSignedCopy(which);
    if (ReadWholeFile(copy, bytes, &error, largest, &size))
        return true;
    // When the read failed because the copy exceeds its kind's limit, the message gives both
    // sizes.
    if (size > largest)
        return Fail(failure, FAULT_FILE, said + "left a copy of " + std::to_string(size) + " bytes, more than the " +
                                             std::to_string(largest) + (which == SIGN_INSTALLER ? " an installer"
                                                                                                : " a packaged file") +
                                             " can be; none of it was read: " + tool.command);
    // The reason without the scratch folder's path, which is gone by now.
    if (error.compare(0, copy.size() + 2, copy + ": ") == 0)
        error.erase(0, copy.size() + 2);
    // Reasons beginning with "is " or "grew " already read as a clause after "a copy that"; any
    // other reason goes in brackets after "cannot be read".
    bool says = error.compare(0, 3, "is ") == 0 || error.compare(0, 5, "grew ") == 0;
    return Fail(failure, FAULT_FILE, said + "left a copy that " + (says ? error : "cannot be read (" + error + ")") +
                                         ": " + tool.command);
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, Failure* failure)
{
    return WriteFileReplacing(path, [&](FILE* file, Failure* writing) {
        // A short write turns into a failure with errno's text. The || makes the callback return
        // false then.
        return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() ||
               Fail(writing, FAULT_FILE, path + ": cannot write: " + std::strerror(errno));
    }, failure);
}

bool RunSigningTool(const SigningTool& tool, const CommandPaths& paths, const std::string& shownAs, Failure* failure)
{
    // Pending output is flushed so it appears before anything the tool prints.
    std::fflush(stdout);
    std::fflush(stderr);
    // The placeholders become the scratch paths. The words are passed as an argument vector, with
    // no shell in between.
    ToolResult result = RunTool(SubstitutePlaceholders(tool.words, paths), tool.timeoutSeconds);
    std::string said = shownAs + ": the signing command ";
    switch (result.outcome) {
    case TOOL_EXITED:
        if (result.code == 0)
            return true;
        return Fail(failure, FAULT_FILE, said + "failed (it exited with status " + std::to_string(result.code) +
                                             "): " + tool.command);
    case TOOL_SIGNALLED:
        return Fail(failure, FAULT_FILE, said + "failed (it was ended by signal " + std::to_string(result.code) +
                                             "): " + tool.command);
    case TOOL_TIMED_OUT:
        return Fail(failure, FAULT_FILE, said + "did not finish within " + std::to_string(tool.timeoutSeconds) +
                                             " seconds and was ended (see --sign-timeout): " + tool.command);
    case TOOL_NOT_STARTED:
        // A tool that never started falls through to the message after the switch, which gives the
        // reason.
        break;
    }
    return Fail(failure, FAULT_FILE, said + "cannot start \"" + tool.words[0] + "\" (" + result.why + "): " +
                                         tool.command);
}

}  // namespace

bool PrepareSigningTool(const std::string& command, unsigned timeoutSeconds, SigningTool* tool, Failure* failure)
{
    tool->command = command;
    tool->timeoutSeconds = timeoutSeconds;
    // The command is split once here and reused for every file signed.
    if (!SplitCommandWords(command, &tool->words, failure) ||
        !SignsInPlace(tool->words, command, &tool->inPlace, failure))
        return false;
    // Refused before any file is signed, so a build never half-signs through cmd.exe.
    if (RunsThroughCommandInterpreter(tool->words[0]))
        return Fail(failure, FAULT_REQUEST,
                    "--sign-command: \"" + tool->words[0] + "\" is a batch file, which Windows runs through cmd.exe, "
                    "and cmd.exe would read the file names and words after it as commands; give a real program "
                    "instead (the signing tool itself, or a program that wraps the script)");
    return true;
}

bool SignProgramBytes(SigningTool* tool, SignedProgram which, const std::string& shownAs,
                      std::vector<uint8_t>* bytes, Failure* failure)
{
    std::string error;
    // The folder is made only when the first file is signed, and then reused until a successful
    // signing removes it.
    if (tool->scratch.empty() && !MakeScratchFolder(&tool->scratch, &error))
        return Fail(failure, FAULT_FILE, error);
    CommandPaths paths;
    paths.in = paths.file = JoinPath(tool->scratch, CopyName(which));
    // In-place tools read and write the same path; otherwise the signed copy gets its own name
    // beside the input.
    paths.out = tool->inPlace ? paths.in : JoinPath(tool->scratch, std::string("signed-") + CopyName(which));
    if (!WriteBytes(paths.in, *bytes, failure) || !RunSigningTool(*tool, paths, shownAs, failure))
        return false;
    std::vector<uint8_t> signedBytes;
    if (!ReadSignedCopy(*tool, which, paths.out, shownAs, &signedBytes, failure))
        return false;
    if (!IsSignedProgram(signedBytes))
        return Fail(failure, FAULT_DAMAGED, shownAs + ": the signing command left a file that is not a signed "
                                                      "Windows program (no certificate table): " + tool->command);
    // *bytes changes only after every check has passed, so a failure leaves the caller's bytes
    // unchanged.
    bytes->swap(signedBytes);
    // The next file starts from an empty folder.
    RemoveScratchFolder(tool->scratch);
    // Cleared so the next call makes a fresh folder. After a failure the folder stays until
    // EndSigning.
    tool->scratch.clear();
    return true;
}

bool SignForBuild(SigningTool* tool, SignedProgram which, const NamedBytes& program,
                  std::vector<uint8_t>* signedBytes, Failure* failure)
{
    // The bar is cleared before the installer is signed, so the tool's own output does not land on
    // a half-drawn bar.
    if (which == SIGN_INSTALLER && tool->progress != nullptr)
        EndProgress(tool->progress);
    *signedBytes = program.bytes;
    return SignProgramBytes(tool, which, program.name, signedBytes, failure);
}

void EndSigning(SigningTool* tool)
{
    RemoveScratchFolder(tool->scratch);
    // Cleared so a second call removes nothing.
    tool->scratch.clear();
}
