// A folder as Explorer shows it, so a slideshow packs the files the author
// sees, in the order they are seen. The order: letters without regard to case (an accented
// Latin letter beside its base letter), runs of digits by their value
// ("Photo 2" before "Photo 10"), punctuation before digits before letters.
// Names that compare equal that way keep a fixed order by their bytes, so
// the order is the same on every system.
#pragma once
#include <string>
#include <vector>

// True when name a comes before name b (both UTF-8).
bool NaturalLess(const std::string& a, const std::string& b);

void SortNaturally(std::vector<std::string>* names);

// True for a file Explorer does not show although no attribute hides it:
// the files Windows and other systems leave in picture folders
// (Thumbs.db, ehthumbs.db, desktop.ini, .DS_Store, any case) and names
// that start with ".".
bool IsNameExplorerHides(const std::string& name);

// The installed name's suffix for a slideshow file: its extension in upper
// case, with a long one shortened as the media table says, so every media
// file keeps an 8.3 name (.jpeg is .JPG).
std::string ShortMediaSuffix(const std::string& name);
