/*
 * Records failures in a Failure and maps each fault kind to an exit status, the numbers the help
 * text spells out.
 */
#include "request/exit_status.h"

int ExitStatusOf(FaultKind kind)
{
    switch (kind) {
    case FAULT_REQUEST:
    case FAULT_NO_MATCH:
        return EXIT_USAGE;
    case FAULT_FILE:
    case FAULT_DAMAGED:
    case FAULT_NO_PACKAGE:
        return EXIT_DAMAGED;
    }
    // Reached only for a value outside the listed kinds, which is then treated as damage (status
    // 2).
    return EXIT_DAMAGED;
}

const char kExitStatusHelp[] =
    "Exit status:\n"
    "  0  success\n"
    "  1  the command line or INI file asks for what cannot be built or done: a missing or\n"
    "     unknown option, a name, suffix, kind, text or value the package cannot carry, an\n"
    "     output that is one of the inputs, an include pattern that matches no file\n"
    "  2  a file cannot be read or written, or the installer is damaged or holds no package\n"
    "     (a bare stub)";

bool Fail(Failure* failure, FaultKind kind, const std::string& message)
{
    // Always returns false, whatever the kind; an earlier kind and message in *failure are
    // overwritten.
    failure->kind = kind;
    failure->message = message;
    return false;
}

std::string TooLargeMessage(const std::string& name, uint64_t size, uint64_t limit)
{
    return name + ": is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
           " it can be here; nothing of it was read";
}
