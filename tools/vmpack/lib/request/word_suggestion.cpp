#include "request/word_suggestion.h"

#include <algorithm>
#include <cctype>

namespace {

char Lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Letters changed, put in or taken out to turn a into b. Both are words
// typed on a command line, so one row of the table is small.
size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
            row[j] = std::min({change, above + 1, row[j - 1] + 1});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string ClosestKnownWord(const std::string& typed, const std::vector<std::string>& known)
{
    // Words that long are no slip of the keyboard, and the table stays small.
    if (typed.empty() || typed.size() > 64)
        return "";
    const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, typed.size() / 3));
    std::string best;
    size_t bestDistance = allowed + 1;
    for (const std::string& word : known) {
        if (word.size() > 64)
            continue;
        size_t distance = EditDistance(typed, word);
        if (distance < bestDistance) {
            best = word;
            bestDistance = distance;
        }
    }
    return best;
}
