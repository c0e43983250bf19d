// Windows has no fnmatch(); the portable matcher answers as it does.
#include "name_pattern.h"

#include "wildcard_match.h"

bool NameMatchesPattern(const std::string& pattern, const std::string& name)
{
    return WildcardMatches(pattern.c_str(), name.c_str());
}
