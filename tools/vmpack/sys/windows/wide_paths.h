// UTF-8 text as Windows' own UTF-16, and paths in the extended form
// ("\\?\C:\...") that no 260-character limit applies to.
#pragma once
#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// The absolute path, "." and ".." resolved and "/" made "\", prefixed
// "\\?\" (or "\\?\UNC\" for a server path). An empty path stays empty.
std::wstring ExtendedPath(const std::string& path);

// The text of a Windows error code, for messages.
std::string DescribeWindowsError(unsigned long error);
