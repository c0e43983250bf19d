// The installer's only switch: silent mode.
#pragma once

// True when the argument text selects silent mode: the character after the
// first "/" (or, only when there is no "/", after the first "-") upper-cases
// to 'S'.
bool IsSilentSwitch(const char* argumentText);
