/*
 * Compares the output's device and file number with each input's and fails on the first match, so
 * the build never overwrites a file it reads.
 */
#include "output_files.h"

bool CheckOutputIsNoInput(const std::string& output, const std::vector<InputFile>& inputs, Failure* failure)
{
    FileIdentity out;
    if (!FileIdentityOf(output, &out))
        return true;  // nothing there yet, so it is none of the inputs
    for (const InputFile& input : inputs) {
        FileIdentity in;
        // Inputs with an empty path, or with nothing at their path, are skipped.
        if (!input.path.empty() && FileIdentityOf(input.path, &in) && in.device == out.device && in.file == out.file)
            return Fail(failure, FAULT_REQUEST,
                        output + ": the output is the same file as the " + input.option + " input " + input.path +
                            "; nothing was written");
    }
    return true;
}
