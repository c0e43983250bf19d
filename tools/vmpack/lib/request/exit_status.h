// What went wrong, and the one place that turns it into an exit status.
#pragma once
#include <cstdint>
#include <string>

enum ExitStatus {
    EXIT_OK = 0,
    EXIT_USAGE = 1,    // the request cannot be carried out as asked
    EXIT_DAMAGED = 2,  // a file cannot be read or written, or is damaged
};

enum FaultKind {
    FAULT_REQUEST,     // the command line or INI file asks for what cannot be built or done
    FAULT_NO_MATCH,    // an include pattern matches no packaged file
    FAULT_FILE,        // a file or folder cannot be read or written
    FAULT_DAMAGED,     // an installer (or stub) is damaged
    FAULT_NO_PACKAGE,  // an installer stub that holds no package
};

struct Failure {
    FaultKind kind = FAULT_REQUEST;
    std::string message;  // names the file or the value the user typed
};

int ExitStatusOf(FaultKind kind);

// Fills *failure and returns false, so checks read "return Fail(...)".
bool Fail(Failure* failure, FaultKind kind, const std::string& message);

// Why a file of size bytes is refused, unread, where at most limit fit:
// "<name>: is <size> bytes, more than the <limit> it can be here; nothing
// of it was read".
std::string TooLargeMessage(const std::string& name, uint64_t size, uint64_t limit);


// The exit-status paragraph of every --help, as the toolkit's manual quotes it.
extern const char kExitStatusHelp[];
