#include "windows_arguments.h"

std::string QuoteWindowsArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each one is doubled,
        // and one more makes the quote a plain character.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');  // before the closing quote
    return out + "\"";
}

std::string WindowsCommandLine(const std::vector<std::string>& words)
{
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            line += ' ';
        // The first word is read up to the next blank, or between quotes,
        // with no backslash rule at all.
        if (i == 0)
            line += words[0].find_first_of(" \t") == std::string::npos && !words[0].empty() ? words[0]
                                                                                           : "\"" + words[0] + "\"";
        else
            line += QuoteWindowsArgument(words[i]);
    }
    return line;
}
