/*
 * Matches with fnmatch, ignoring case; without FNM_PATHNAME or FNM_PERIOD, '*' also matches '/'
 * and a leading dot.
 */
#include "name_pattern.h"

#include <fnmatch.h>

bool NameMatchesPattern(const std::string& pattern, const std::string& name)
{
    return fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}
