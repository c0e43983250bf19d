// Checks, from its bytes alone, that a sound file is one the slideshow
// plays through MCI: WAV (RIFF/WAVE with its "fmt " and "data" chunks),
// MP3 (an ID3 tag or a frame header), MIDI ("MThd" and a track), WMA (the
// ASF header object) or AIFF/AIFC (FORM with its COMM chunk). MCI picks its
// player by the file's extension, so the name must end in one of the
// kind's own extensions too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/media_kinds.h"

struct SoundCheck {
    SoundFormat format = SOUND_UNKNOWN;
    std::string problem;  // empty when the sound is one the slideshow plays
    bool misnamed = false;  // a sound of another kind than its name's extension says
};

// The format a file name's extension promises (any case), as the media
// table has it; SOUND_UNKNOWN for any other name.
SoundFormat SoundFormatOfName(const std::string& name);

// Checks the bytes as the format their own structure names, then against
// the format the name promises.
SoundCheck CheckSound(const std::string& name, const uint8_t* bytes, size_t size);

// The same check of a file of fileSize bytes from its first headSize bytes:
// a header or chunk walk that leaves the head is sound as far as it went.
SoundCheck CheckSoundHead(const std::string& name, const uint8_t* head, size_t headSize, uint64_t fileSize);

const char* SoundFormatName(SoundFormat format);

// The extension a sound of that format is played under: its first in the
// media table (".mp3", ".mid").
std::string SoundExtension(SoundFormat format);
