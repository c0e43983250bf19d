// The author's signing command as the words of an argument vector. No shell
// ever reads it: the command is split into words once, and the paths of the
// files to sign are put into those words, so no character of a path can end
// a word, start another command or be expanded.
#pragma once
#include <string>
#include <vector>

#include "request/exit_status.h"

// Splits at blanks (spaces and tabs). "..." and '...' keep blanks inside a
// word and are removed; nothing else is special (a backslash is a backslash,
// as in a Windows path). An unclosed quote, or a command with no word, is
// refused (FAULT_REQUEST) naming the option it came from.
bool SplitCommandWords(const std::string& command, std::vector<std::string>* words, Failure* failure);

// The placeholders of the words: {file}, {in} and {out}.
struct CommandPaths {
    std::string file, in, out;
};

// Each word with every placeholder replaced in one pass from left to right;
// text put in is never looked at again.
std::vector<std::string> SubstitutePlaceholders(const std::vector<std::string>& words, const CommandPaths& paths);

// True when a word names {file}; false when the words name {in} and {out}
// instead. Refuses (FAULT_REQUEST) words that name neither way, and a
// program name (the first word) that holds a placeholder.
bool SignsInPlace(const std::vector<std::string>& words, const std::string& command, bool* inPlace,
                  Failure* failure);
