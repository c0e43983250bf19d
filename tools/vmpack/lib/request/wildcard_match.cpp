#include "request/wildcard_match.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

enum Outcome { NO_MATCH, MATCH, NOT_A_SET };

unsigned char Fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The character class named at p (after "[:"); *end is set past ":]".
// -1: no ":]" follows (the "[" is then an ordinary member); 0: an unknown
// name, which makes the whole pattern match nothing.
int ClassMatches(const char* p, unsigned char c, const char** end)
{
    const char* close = std::strstr(p, ":]");
    if (close == nullptr)
        return -1;
    std::string name(p, close);
    *end = close + 2;
    static const struct { const char* name; int (*test)(int); } kClasses[] = {
        {"alnum", isalnum}, {"alpha", isalpha}, {"blank", isblank}, {"cntrl", iscntrl},
        {"digit", isdigit}, {"graph", isgraph}, {"lower", islower}, {"print", isprint},
        {"punct", ispunct}, {"space", isspace}, {"upper", isupper}, {"xdigit", isxdigit},
    };
    for (const auto& k : kClasses)
        if (name == k.name)
            return k.test(c) != 0 ? 1 : 2;
    return 0;
}

// The set that starts after "[" at p; *end is set past its "]".
Outcome MatchSet(const char* p, unsigned char c, const char** end, bool* invalid)
{
    bool negate = *p == '!' || *p == '^';
    if (negate)
        ++p;
    bool matched = false;
    bool first = true;
    for (;;) {
        unsigned char low = static_cast<unsigned char>(*p);
        if (low == '\0')
            return NOT_A_SET;
        if (low == ']' && !first)
            break;
        first = false;
        ++p;
        if (low == '[' && *p == ':') {
            const char* after = nullptr;
            int result = ClassMatches(p + 1, c, &after);
            if (result == 0) {
                *invalid = true;
                return NO_MATCH;
            }
            if (result > 0) {
                matched = matched || result == 1;
                p = after;
                continue;
            }
        }
        if (low == '\\') {
            low = static_cast<unsigned char>(*p++);
            if (low == '\0')
                return NOT_A_SET;
        }
        if (*p == '-' && p[1] != ']') {
            unsigned char high = static_cast<unsigned char>(p[1]);
            p += 2;
            if (high == '\\')
                high = static_cast<unsigned char>(*p++);
            if (high == '\0') {
                *invalid = true;
                return NO_MATCH;
            }
            matched = matched || (Fold(low) <= Fold(c) && Fold(c) <= Fold(high));
        } else {
            matched = matched || Fold(low) == Fold(c);
        }
    }
    *end = p + 1;
    return matched != negate ? MATCH : NO_MATCH;
}

// One pattern item other than "*" at p against one byte; *next is set past
// the item. invalid: set when the pattern can match nothing at all.
bool MatchOne(const char* p, unsigned char here, const char** next, bool* invalid)
{
    unsigned char c = static_cast<unsigned char>(*p);
    *next = p + 1;
    if (c == '?')
        return true;
    if (c == '[') {
        const char* end = nullptr;
        Outcome set = MatchSet(p + 1, here, &end, invalid);
        if (set == NOT_A_SET)
            return here == '[';
        *next = end;
        return set == MATCH;
    }
    if (c == '\\') {
        c = static_cast<unsigned char>(p[1]);
        if (c == '\0')
            return false;
        *next = p + 2;
    }
    return Fold(c) == Fold(here);
}

// The greedy walk: at a mismatch only the latest "*" takes one more byte,
// as a match found with an earlier "*" taking more can always be found
// with the latest one taking more. At most name length times pattern
// length steps, where trying every split at every "*" grows exponentially.
bool Match(const char* p, const char* n, bool* invalid, uint64_t* steps)
{
    const char* starPattern = nullptr;  // the pattern after the latest "*"
    const char* starName = nullptr;     // where that "*" stops taking bytes
    for (;; ++*steps) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == '\0')
                return true;
            starPattern = p;
            starName = n;
            continue;
        }
        if (*p == '\0' && *n == '\0')
            return true;
        const char* next = nullptr;
        if (*p != '\0' && *n != '\0' && MatchOne(p, static_cast<unsigned char>(*n), &next, invalid)) {
            p = next;
            ++n;
            continue;
        }
        if (*invalid || starPattern == nullptr || *starName == '\0')
            return false;
        p = starPattern;
        n = ++starName;
    }
}

}  // namespace

bool WildcardMatches(const char* pattern, const char* name, uint64_t* steps)
{
    bool invalid = false;
    uint64_t ignored = 0;
    return Match(pattern, name, &invalid, steps != nullptr ? steps : &ignored) && !invalid;
}
