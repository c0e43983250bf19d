/*
 * Converts between UTF-8 and UTF-16 with the Win32 conversion calls: a first call with no buffer
 * counts the units needed, and a second call fills a string of that size. It also builds
 * extended-length paths and turns Windows error codes into trimmed UTF-8 text.
 */
#include "windows/wide_paths.h"

#include <windows.h>

#include <vector>

std::wstring WideFromUtf8(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
    return narrow;
}

std::wstring ExtendedPath(const std::string& path)
{
    std::wstring wide = WideFromUtf8(path);
    if (wide.empty() || wide.compare(0, 4, L"\\\\?\\") == 0)
        return wide;
    // Without a buffer the call gives the size including the terminator. The second call gives the
    // length without it, so a result not below the buffer size means the path no longer fits.
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return wide;
    std::vector<wchar_t> full(n + 1);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size())
        return wide;
    std::wstring absolute(full.data(), n);
    if (absolute.compare(0, 4, L"\\\\.\\") == 0)
        return absolute;  // a device path is taken as it is
    if (absolute.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + absolute.substr(2);
    return L"\\\\?\\" + absolute;
}

std::string DescribeWindowsError(unsigned long error)
{
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n != 0 && text != nullptr ? std::wstring(text, n) : L"";
    if (text != nullptr)
        LocalFree(text);
    // Trailing line breaks, spaces and full stops are dropped so the text can sit inside a longer
    // message. If nothing is left, the code gives "Windows error 5" for code 5.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ' ||
                                message.back() == L'.'))
        message.pop_back();
    if (message.empty())
        return "Windows error " + std::to_string(error);
    return Utf8FromWide(message);
}
