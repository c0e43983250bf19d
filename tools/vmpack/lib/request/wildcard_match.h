// Shell wildcards, as extract -i matches them against installed names on
// every system: what fnmatch(pattern, name, FNM_CASEFOLD) answers in the C
// locale, so both builds agree and Windows needs no fnmatch(). "*" any run
// of bytes, "?" any one byte, "[...]" one byte from a set ("!" or "^" first
// negates; ranges a-z; classes [:alpha:] and the like), "\" takes the next
// byte as it is. A-Z and a-z are the same; other bytes compare as they are.
//
// Any pattern against any name takes at most (name length + 1) times
// (pattern length + 1) steps; *steps, when given, counts them.
#pragma once
#include <cstdint>
#include <string>

bool WildcardMatches(const char* pattern, const char* name, uint64_t* steps = nullptr);

inline bool NameMatchesPattern(const std::string& pattern, const std::string& name)
{
    return WildcardMatches(pattern.c_str(), name.c_str());
}
