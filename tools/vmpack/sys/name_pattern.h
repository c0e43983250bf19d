// extract -i: shell wildcards (*, ?, [...]) against installed names, case
// ignored for A-Z.
#pragma once
#include <string>

bool NameMatchesPattern(const std::string& pattern, const std::string& name);
