// Running the author's signing tool: a private scratch folder for the copies
// it signs, and the tool started from an argument vector (never through a
// shell or a command interpreter), its output sent to stderr so that
// stdout keeps only vmpack's own listing, and ended when it runs too long.
// The tool runs in a process group of its own (a job object on Windows):
// whatever it starts is ended with it. On POSIX a process can leave the
// group for a session of its own (setsid), so vmpack is also a child
// subreaper while the tool runs and ends every process below it; on
// Windows the job allows no breaking away, and nothing leaves it.
#pragma once
#include <string>
#include <vector>

// Creates a new folder only this user can enter, in the system's temporary
// folder. While it exists, an interrupt or termination of vmpack (Ctrl+C,
// SIGTERM, SIGHUP, a closed console) ends the running tool and removes the
// folder before vmpack ends.
bool MakeScratchFolder(std::string* folder, std::string* error);

// Removes the folder and everything in it, following no link: a link the
// tool left is removed itself, never what it points to. "" is ignored.
void RemoveScratchFolder(const std::string& folder);

// Removes the scratch folder MakeScratchFolder made, if it is still there
// (for a command that stops without unwinding to its own clean-up).
void RemoveAnyScratchFolder();

// True when the system would hand this program to a command interpreter,
// which reads the arguments as commands again, instead of starting it: a
// batch file on Windows (never on POSIX, where a program's name means
// nothing). Such a program is never run.
bool RunsThroughCommandInterpreter(const std::string& program);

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

// Runs words[0] with the rest as its arguments, in the current folder, and
// waits at most seconds. A name without a slash (or backslash, on Windows)
// is looked up over PATH: on POSIX as execvp does; on Windows over PATH
// alone (never the current folder or vmpack's), trying ".com" and ".exe"
// as PATHEXT orders them when it has no extension. When the tool ends,
// runs past its time, or vmpack is interrupted, every process the tool
// started and left running is ended too.
ToolResult RunTool(const std::vector<std::string>& words, unsigned seconds);
