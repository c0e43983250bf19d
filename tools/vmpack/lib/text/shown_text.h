// Text as vmpack shows it on a terminal. A file's name may hold anything a
// file system allows: an escape (ESC) that retitles or recolours the
// terminal, a carriage return that writes over the line shown, a
// direction override that shows a name backwards. Every line vmpack prints
// goes through ShownText, so such a character shows as what it is instead
// of acting.
#pragma once
#include <string>

// The text with every character that acts rather than shows written out:
// C0 controls and DEL as "\t", "\n", "\r" or "\x1b"; C1 controls and the
// bidirectional controls (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) as "\u009b" or "\u202e"; a byte that is not UTF-8 as
// "\xff". Every other character, printable UTF-8 included, stays as it is.
// What it returns is printable, so it is returned unchanged when shown again.
std::string ShownText(const std::string& text);
