// The paragraphs --help prints below the options. The toolkit's manual
// (docs/toolkit.md) quotes them word for word (a unit test holds it to that).
#pragma once
#include <string>


extern const char kMediaHelp[];  // the --media syntax
extern const char kTextHelp[];   // how names and the licence are stored
extern const char kSigningHelp[];  // how the build runs the author's signing tool
extern const char kSlideshowHelp[];
std::string IniHelp();           // every INI key with its values, from the settings table
