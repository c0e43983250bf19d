// The word an author most likely meant when they typed one that is not
// known: "--captions" for "--caption", "shufle" for "shuffle".
#pragma once
#include <string>
#include <vector>

// The known word closest to typed, counting single-letter insertions,
// deletions and changes (case ignored); empty when none is near enough to
// be a slip of the keyboard (more than two changes, or more than a third
// of the typed word's letters).
std::string ClosestKnownWord(const std::string& typed, const std::vector<std::string>& known);
