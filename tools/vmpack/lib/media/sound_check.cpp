#include "media/sound_check.h"

#include <cstring>

namespace {

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t Le32(const uint8_t* p)
{
    return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

SoundCheck Result(SoundFormat format, const char* problem)
{
    SoundCheck check;
    check.format = format;
    check.problem = problem == nullptr ? "" : problem;
    return check;
}

// Walks the chunks of a RIFF (little-endian sizes) or IFF (big-endian)
// file from at; found[i] is set for each of the wanted types seen. Chunks
// are padded to an even size.
bool WalkChunks(const uint8_t* b, size_t size, size_t at, bool bigEndian, const char* const wanted[2],
                bool found[2])
{
    // A chunk of odd length is padded to even: the pad may lie past the end.
    while (at <= size && size - at >= 8) {
        uint32_t length = bigEndian ? Be32(b + at + 4) : Le32(b + at + 4);
        for (int i = 0; i < 2; ++i)
            if (std::memcmp(b + at, wanted[i], 4) == 0)
                found[i] = true;
        if (found[0] && found[1])
            return true;
        if (length > size - at - 8)
            return false;
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return found[0] && found[1];
}

// Each check reads size bytes at b; whole says they are the whole file, not
// only its head, so a walk that leaves a head is sound as far as it went.
SoundCheck CheckWav(const uint8_t* b, size_t size, bool whole)
{
    bool found[2] = {false, false};  // fmt, data
    // The fmt chunk must be whole; the data may be cut short by a writer
    // that never went back to fill in its size, which players accept.
    size_t at = 12;
    while (at <= size && size - at >= 8 && !found[1]) {
        uint32_t length = Le32(b + at + 4);
        if (std::memcmp(b + at, "fmt ", 4) == 0) {
            if (length < 16 || (whole && length > size - at - 8))
                return Result(SOUND_WAV, "its fmt chunk is cut short");
            found[0] = true;
        } else if (std::memcmp(b + at, "data", 4) == 0) {
            if (!found[0])
                return Result(SOUND_WAV, "its data chunk comes before its fmt chunk");
            found[1] = true;
            break;
        }
        if (length > size - at - 8)
            break;
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    if (!whole && !found[1])
        return Result(SOUND_WAV, nullptr);
    if (!found[0])
        return Result(SOUND_WAV, "it has no fmt chunk (cut short?)");
    if (!found[1])
        return Result(SOUND_WAV, "it has no data chunk (cut short?)");
    return Result(SOUND_WAV, nullptr);
}

// An MPEG audio frame header: sync, a version, a layer, a bit rate and a
// sample rate that exist.
bool IsMpegFrameHeader(const uint8_t* p)
{
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 3) & 3) != 1 && ((p[1] >> 1) & 3) != 0 &&
           (p[2] >> 4) != 0xF && (p[2] >> 4) != 0 && ((p[2] >> 2) & 3) != 3;
}

SoundCheck CheckMp3(const uint8_t* b, size_t size, bool whole)
{
    size_t at = 0;
    if (size >= 10 && std::memcmp(b, "ID3", 3) == 0) {
        // The tag's size: four 7-bit bytes, then a footer when flagged.
        if ((b[6] | b[7] | b[8] | b[9]) & 0x80)
            return Result(SOUND_MP3, "its ID3 tag's size is damaged");
        size_t tag = static_cast<size_t>(b[6]) << 21 | static_cast<size_t>(b[7]) << 14 |
                     static_cast<size_t>(b[8]) << 7 | b[9];
        at = 10 + tag + ((b[5] & 0x10) ? 10 : 0);
        // Some writers pad the tag with zeros past its declared size.
        while (at < size && b[at] == 0)
            ++at;
    }
    if (at >= size || size - at < 4)
        return Result(SOUND_MP3, whole ? "it holds no audio frame after its ID3 tag (cut short?)" : nullptr);
    if (!IsMpegFrameHeader(b + at))
        return Result(SOUND_MP3, "no MPEG audio frame header follows its ID3 tag");
    return Result(SOUND_MP3, nullptr);
}

SoundCheck CheckMidi(const uint8_t* b, size_t size, bool whole)
{
    if (size < 14 || Be32(b + 4) < 6)
        return Result(SOUND_MIDI, "its MThd header is cut short");
    uint32_t format = static_cast<uint32_t>(b[8]) << 8 | b[9];
    uint32_t tracks = static_cast<uint32_t>(b[10]) << 8 | b[11];
    if (format > 2 || tracks == 0)
        return Result(SOUND_MIDI, "its MThd header names no valid format or no track");
    size_t at = 8 + static_cast<size_t>(Be32(b + 4));
    if (!whole && (at > size || size - at < 8))
        return Result(SOUND_MIDI, nullptr);
    if (at > size || size - at < 8 || std::memcmp(b + at, "MTrk", 4) != 0)
        return Result(SOUND_MIDI, "no MTrk track follows its header (cut short?)");
    return Result(SOUND_MIDI, nullptr);
}

SoundCheck CheckAiff(const uint8_t* b, size_t size, bool whole)
{
    static const char* const wanted[2] = {"COMM", "SSND"};
    bool found[2] = {false, false};
    if (!WalkChunks(b, size, 12, true, wanted, found) && whole)
        return Result(SOUND_AIFF, found[0] ? "it has no SSND chunk (cut short?)" : "it has no COMM chunk (cut short?)");
    return Result(SOUND_AIFF, nullptr);
}

const uint8_t ASF_HEADER_GUID[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

SoundCheck CheckBytes(const uint8_t* b, size_t size, bool whole)
{
    if (size >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WAVE", 4) == 0)
        return CheckWav(b, size, whole);
    if (size >= 12 && std::memcmp(b, "FORM", 4) == 0 &&
        (std::memcmp(b + 8, "AIFF", 4) == 0 || std::memcmp(b + 8, "AIFC", 4) == 0))
        return CheckAiff(b, size, whole);
    if (size >= 4 && std::memcmp(b, "MThd", 4) == 0)
        return CheckMidi(b, size, whole);
    if (size >= 16 && std::memcmp(b, ASF_HEADER_GUID, 16) == 0) {
        if (size < 30)
            return Result(SOUND_WMA, "its header object is cut short");
        return Result(SOUND_WMA, nullptr);
    }
    if ((size >= 3 && std::memcmp(b, "ID3", 3) == 0) || (size >= 4 && IsMpegFrameHeader(b)))
        return CheckMp3(b, size, whole);
    return Result(SOUND_UNKNOWN, "its content is not that of a WAV, MP3, MIDI, WMA or AIFF sound");
}

}  // namespace

SoundFormat SoundFormatOfName(const std::string& name)
{
    const MediaExtension* entry = MediaExtensionOfName(name);
    return entry ? entry->sound : SOUND_UNKNOWN;
}

const char* SoundFormatName(SoundFormat format)
{
    switch (format) {
    case SOUND_WAV: return "WAV";
    case SOUND_MP3: return "MP3";
    case SOUND_MIDI: return "MIDI";
    case SOUND_WMA: return "WMA";
    case SOUND_AIFF: return "AIFF";
    case SOUND_UNKNOWN: break;
    }
    return "unknown";
}

std::string SoundExtension(SoundFormat format)
{
    for (size_t i = 0; i < MEDIA_EXTENSION_COUNT; ++i)
        if (MEDIA_EXTENSIONS[i].kind == MEDIA_SOUND && MEDIA_EXTENSIONS[i].sound == format)
            return std::string(".") + MEDIA_EXTENSIONS[i].extension;
    return std::string();
}

SoundCheck CheckSound(const std::string& name, const uint8_t* bytes, size_t size)
{
    return CheckSoundHead(name, bytes, size, size);
}

namespace {

std::string WithArticle(SoundFormat format)
{
    return std::string(format == SOUND_MP3 || format == SOUND_AIFF ? "an " : "a ") + SoundFormatName(format);
}

}  // namespace

SoundCheck CheckSoundHead(const std::string& name, const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    SoundFormat named = SoundFormatOfName(name);
    if (named == SOUND_UNKNOWN)
        return Result(SOUND_UNKNOWN, "its name does not end in the extension of a sound the slideshow plays");
    const bool whole = headSize >= fileSize;
    SoundCheck check = CheckBytes(head, whole ? static_cast<size_t>(fileSize) : headSize, whole);
    // Windows picks a sound's player by its extension, so a sound under
    // another kind's name would not play.
    check.misnamed = check.problem.empty() && check.format != named;
    if (check.misnamed)
        check.problem = "it is named as " + WithArticle(named) + " sound but holds " + WithArticle(check.format) +
                        " sound, which Windows plays only under its own extension: rename it to " +
                        SoundExtension(check.format);
    return check;
}
