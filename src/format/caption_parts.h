// What a picture's caption says for the caption setting: its name, the
// date it was taken, or both, the name first and a middle dot between.
// The saver and the studio's preview each write the date as their
// system's locale does; which parts show, and how they join, is decided
// here once.
#pragma once
#include <cstdint>
#include <string>

// The blanks and middle dot between the name and the date, in UTF-8.
#define CAPTION_SEPARATOR "  \xC2\xB7  "

struct CaptionParts {
    bool name;  // the picture's name shows
    bool date;  // the date it was taken shows
};

// The parts for caption (CAPTION_*); a date the picture does not record
// (dateKnown false) does not show.
CaptionParts CaptionPartsFor(uint8_t caption, bool dateKnown);
