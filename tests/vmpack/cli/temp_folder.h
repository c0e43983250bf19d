// Folders of their own under /tmp for tests, each removed with everything
// in it when the test that made it ends.
#pragma once
#include <string>

// Makes /tmp/<prefix>-XXXXXX and returns its path.
std::string MakeTempFolder(const char* prefix);
