// How this system spells paths: which characters separate folders, what
// makes a path absolute, and how a name is put inside a folder.
#pragma once
#include <string>

bool IsPathSeparator(char c);

// A path that does not depend on the current folder (on Windows also one
// that names a drive or starts at the current drive's root).
bool IsAbsolutePath(const std::string& path);

// Everything before the last separator ("" when there is none).
std::string FolderOfPath(const std::string& path);

// Everything after the last separator.
std::string FileNameOfPath(const std::string& path);

// name inside folder, spelled with the separator the folder already uses,
// without doubling one that ends it.
std::string JoinPath(const std::string& folder, const std::string& name);
