#include "slideshow/explorer_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cctype>

#include "package/build_package.h"
#include "media/media_kinds.h"

namespace {

// The base letter of each of U+00C0..U+00FF, or 0 where it is no letter
// with a Latin base (the multiplication and division signs, thorn).
const char LATIN1_BASE[64 + 1] =
    "aaaaaaaceeeeiiii"   // C0..CF
    "dnooooo\0ouuuuy\0s"  // D0..DF
    "aaaaaaaceeeeiiii"   // E0..EF
    "dnooooo\0ouuuuy\0y";  // F0..FF

// One character of a name: its UTF-8 sequence decoded (a stray byte is
// taken as itself) and the position after it.
uint32_t NextCodePoint(const std::string& s, size_t* at)
{
    unsigned char c = static_cast<unsigned char>(s[*at]);
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c >= 0x80 && extra == 0 && c < 0xC2) {
        ++*at;
        return c;
    }
    uint32_t value = extra == 0 ? c : c & (0x3F >> extra);
    size_t end = *at + 1 + extra;
    if (end > s.size()) {
        ++*at;
        return c;
    }
    for (size_t i = *at + 1; i < end; ++i) {
        unsigned char next = static_cast<unsigned char>(s[i]);
        if ((next & 0xC0) != 0x80) {
            ++*at;
            return c;
        }
        value = value << 6 | (next & 0x3F);
    }
    *at = end;
    return value;
}

// Where a character sorts: its class first (punctuation 0, digits 1,
// letters 2, anything else 3), then its folded value.
uint64_t Rank(uint32_t c)
{
    if (c >= 'A' && c <= 'Z')
        c += 'a' - 'A';
    if (c >= 0xC0 && c <= 0xFF && LATIN1_BASE[c - 0xC0] != 0)
        c = static_cast<unsigned char>(LATIN1_BASE[c - 0xC0]);
    uint64_t group = c < 0x80 ? ((c >= 'a' && c <= 'z') ? 2 : (c >= '0' && c <= '9') ? 1 : 0) : 3;
    return group << 32 | c;
}

bool IsDigit(const std::string& s, size_t at)
{
    return at < s.size() && s[at] >= '0' && s[at] <= '9';
}

// Compares the digit runs at *i and *j by value; moves past them. Sets
// *zeros to the first difference in leading zeros (fewer first).
int CompareNumbers(const std::string& a, size_t* i, const std::string& b, size_t* j, int* zeros)
{
    size_t startA = *i, startB = *j;
    while (*i < a.size() && a[*i] == '0' && IsDigit(a, *i + 1))
        ++*i;
    while (*j < b.size() && b[*j] == '0' && IsDigit(b, *j + 1))
        ++*j;
    size_t zerosA = *i - startA, zerosB = *j - startB;
    size_t endA = *i, endB = *j;
    while (IsDigit(a, endA))
        ++endA;
    while (IsDigit(b, endB))
        ++endB;
    int order = 0;
    if (endA - *i != endB - *j)
        order = endA - *i < endB - *j ? -1 : 1;
    else
        for (size_t k = 0; k < endA - *i && order == 0; ++k)
            if (a[*i + k] != b[*j + k])
                order = a[*i + k] < b[*j + k] ? -1 : 1;
    if (*zeros == 0 && zerosA != zerosB)
        *zeros = zerosA < zerosB ? -1 : 1;
    *i = endA;
    *j = endB;
    return order;
}

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    int zeros = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a, i) && IsDigit(b, j)) {
            int order = CompareNumbers(a, &i, b, &j, &zeros);
            if (order != 0)
                return order < 0;
            continue;
        }
        uint64_t x = Rank(NextCodePoint(a, &i)), y = Rank(NextCodePoint(b, &j));
        if (x != y)
            return x < y;
    }
    if (i < a.size() || j < b.size())
        return j < b.size();  // the shorter name first
    if (zeros != 0)
        return zeros < 0;
    return a < b;  // the same to the eye: by bytes, upper case first
}

void SortNaturally(std::vector<std::string>* names)
{
    std::sort(names->begin(), names->end(), NaturalLess);
}

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool IsNameExplorerHides(const std::string& name)
{
    std::string lower = Lower(name);
    return name.empty() || name[0] == '.' || lower == "thumbs.db" || lower == "ehthumbs.db" ||
           lower == "desktop.ini";
}

std::string ShortMediaSuffix(const std::string& name)
{
    const MediaExtension* entry = MediaExtensionOfName(name);
    return entry && entry->installedSuffix ? std::string(entry->installedSuffix) : DefaultMediaSuffix(name);
}
