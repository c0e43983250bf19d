#include "request/windows_arguments.h"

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

bool IsWindowsBatchFile(const std::string& program)
{
    size_t start = program.find_last_of("\\/");
    std::string name = program.substr(start == std::string::npos ? 0 : start + 1);
    // A drive ("C:sign.cmd") in a name without a separator is not a stream.
    if (start == std::string::npos && name.size() >= 2 && name[1] == ':')
        name = name.substr(2);
    name = name.substr(0, name.find(':'));
    while (!name.empty() && (name.back() == '.' || name.back() == ' '))
        name.pop_back();
    if (name.size() < 4)
        return false;
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return suffix == ".bat" || suffix == ".cmd";
}
