// What a system says about a file beyond its name.
#pragma once
#include <string>

// True for a file Windows marks hidden or system, which Explorer does not
// show (always false where no such attribute exists).
bool IsHiddenOrSystemFile(const std::string& path);
