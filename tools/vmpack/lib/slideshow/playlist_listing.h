// What "vmpack list" says about a slideshow's data file: its settings and
// the pictures and sounds it names, each marked when the package holds no
// file of that name.
#pragma once
#include <string>
#include <vector>

// The lines to print after the record table, or none when the data file is
// not a slideshow's (another saver's data file says nothing here).
std::vector<std::string> PlaylistListing(const std::string& data, const std::string& dataFileName,
                                         const std::vector<std::string>& packagedNames);
