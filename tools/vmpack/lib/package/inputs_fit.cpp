// Whether a build's inputs can fit in one installer (inputs_fit.h).
#include "package/inputs_fit.h"

namespace {

// An input whose unreadable text is set counts zero bytes, so its own refusal comes later and not
// from this total.
uint64_t FoundSize(const NamedInput& input)
{
    return input.unreadable.empty() ? input.size : 0;
}

}  // namespace

uint64_t SizeOfRequestInputs(const BuildRequest& request)
{
    uint64_t total = FoundSize(request.stub) + FoundSize(request.saver) + FoundSize(request.data) +
                     FoundSize(request.uninstaller) + FoundSize(request.licence);
    // Media the build converts add nothing here; only media kept as found add their size.
    for (const MediaBytes& media : request.media)
        if (!media.conversion.convert)
            total += FoundSize(media.file);
    return total;
}

bool CheckInputsFit(uint64_t total, const std::string& outputName, const std::string& hint, Failure* failure)
{
    // The limit is inclusive: exactly 0x7FFFFFFF bytes passes, and one more fails.
    if (total <= LARGEST_BUILD_INPUTS)
        return true;
    return Fail(failure, FAULT_REQUEST, outputName + ": the installer cannot hold its inputs: they come to " +
                                            std::to_string(total) + " bytes, and an installer is less than 2 GiB; "
                                            "none of them was read" + hint);
}
