// Running the author's signing tool: a private scratch folder for the copies
// it signs, and the tool started from an argument vector (never through a
// shell or a command interpreter), its output sent to stderr so that
// stdout keeps only vmpack's own listing, and ended when it runs too long.
#pragma once
#include <string>
#include <vector>

// Creates a new folder only this user can enter, in the system's temporary
// folder. While it exists, an interrupt or termination of vmpack (Ctrl+C,
// SIGTERM, SIGHUP, a closed console) ends the running tool and removes the
// folder before vmpack ends.
bool MakeScratchFolder(std::string* folder, std::string* error);

// Removes the folder and everything in it; "" is ignored.
void RemoveScratchFolder(const std::string& folder);

enum ToolOutcome {
    TOOL_EXITED,        // code holds its exit status
    TOOL_SIGNALLED,     // code holds the signal that ended it
    TOOL_TIMED_OUT,     // still running after the time limit: it was ended
    TOOL_NOT_STARTED,   // why says why
};

struct ToolResult {
    ToolOutcome outcome = TOOL_NOT_STARTED;
    unsigned long code = 0;
    std::string why;
};

// Runs words[0] (looked up as the system finds programs) with the rest as
// its arguments, in the current folder, and waits at most seconds.
ToolResult RunTool(const std::vector<std::string>& words, unsigned seconds);
