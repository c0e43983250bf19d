// The portable rules a slideshow's files are held to, shared by vmpack and
// the saver: a JPEG's recorded orientation and the turns that show it
// upright, Explorer's order and the files it hides, 8.3 suffixes, the
// sound check, and whether compressing a file pays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/store_decision.h"
#include "common/turn_pixels.h"
#include "slideshow/explorer_view.h"
#include "format/exif_orientation.h"
#include "media/sound_check.h"
#include "test_pictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes* b, uint32_t v, bool big)
{
    b->push_back(static_cast<uint8_t>(big ? v >> 8 : v));
    b->push_back(static_cast<uint8_t>(big ? v : v >> 8));
}

void Put32(Bytes* b, uint32_t v, bool big)
{
    Put16(b, big ? v >> 16 : v & 0xFFFF, big);
    Put16(b, big ? v & 0xFFFF : v >> 16, big);
}

struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};

// An Exif APP1 payload: "Exif\0\0", a TIFF header and one directory.
Bytes ExifPayload(bool big, const std::vector<Entry>& entries, uint32_t pointer = 8, uint32_t declared = ~0u)
{
    const uint32_t directoryAt = 8;
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.push_back(big ? 'M' : 'I');
    b.push_back(big ? 'M' : 'I');
    Put16(&b, 42, big);
    Put32(&b, pointer, big);
    b.resize(6 + directoryAt, 0);
    Put16(&b, declared == ~0u ? static_cast<uint32_t>(entries.size()) : declared, big);
    for (const Entry& e : entries) {
        Put16(&b, e.tag, big);
        Put16(&b, e.type, big);
        Put32(&b, e.count, big);
        Put16(&b, e.value, big);  // a SHORT sits in the first half of the field
        Put16(&b, 0, big);
    }
    Put32(&b, 0, big);  // no next directory
    return b;
}

Bytes Orientation(bool big, uint32_t value)
{
    return ExifPayload(big, {{0x010F, 2, 6, 0}, {0x0112, 3, 1, value}, {0x011A, 5, 1, 0}});
}

// A JPEG's start: SOI, a JFIF APP0, then the APP1 segment of the payload.
Bytes JpegWith(const Bytes& payload, uint8_t marker = 0xE1)
{
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0xFF, marker};
    Put16(&b, static_cast<uint32_t>(payload.size() + 2), true);
    b.insert(b.end(), payload.begin(), payload.end());
    b.insert(b.end(), {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xD9});
    return b;
}

Bytes Cut(Bytes b, size_t keep)
{
    b.resize(keep);
    return b;
}

}  // namespace

TEST(ExifOrientation, CraftedSegments)
{
    Bytes good = Orientation(true, 6);
    Bytes looping = ExifPayload(false, {{0x010F, 2, 6, 0}}, 8);
    // The directory's "next" pointer leads back to itself; only the first
    // directory is read, so the walk ends.
    looping[6 + 8 + 2 + 12] = 8;
    struct Case {
        const char* what;
        Bytes payload;
        int orientation;
    } cases[] = {
        {"big-endian, 6", Orientation(true, 6), 6},
        {"little-endian, 6", Orientation(false, 6), 6},
        {"big-endian, 3", Orientation(true, 3), 3},
        {"little-endian, 8", Orientation(false, 8), 8},
        {"every value up to 8", Orientation(false, 7), 7},
        {"0 counts as 1", Orientation(true, 0), 1},
        {"9 counts as 1", Orientation(false, 9), 1},
        {"0xFFFF counts as 1", Orientation(true, 0xFFFF), 1},
        {"no orientation tag", ExifPayload(true, {{0x010F, 2, 6, 0}, {0x011A, 5, 1, 0}}), 1},
        {"no entries", ExifPayload(false, {}), 1},
        {"the tag as a LONG", ExifPayload(false, {{0x0112, 4, 1, 6}}), 1},
        {"the tag with two values", ExifPayload(true, {{0x0112, 3, 2, 6}}), 1},
        {"directory past the end", ExifPayload(true, {{0x0112, 3, 1, 6}}, 0x7FFFFFF0), 1},
        {"directory inside the header", ExifPayload(false, {{0x0112, 3, 1, 6}}, 4), 1},
        {"more entries declared than there are", ExifPayload(true, {{0x010F, 2, 6, 0}}, 8, 5000), 1},
        {"cut inside the tag's entry", Cut(good, 6 + 8 + 2 + 12 + 6), 1},
        {"looping directory chain", looping, 1},
        {"byte order mark unknown", [] { Bytes b = Orientation(true, 6); b[6] = 'X'; return b; }(), 1},
        {"not 42", [] { Bytes b = Orientation(true, 6); b[9] = 43; return b; }(), 1},
        {"no Exif name", [] { Bytes b = Orientation(true, 6); b[0] = 'e'; return b; }(), 1},
        {"empty", {}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExifSegmentOrientation(c.payload.data(), c.payload.size()), c.orientation) << c.what;
        // The same inside a JPEG's segments.
        Bytes jpeg = JpegWith(c.payload);
        if (c.payload.size() + 2 <= 0xFFFF) {
            EXPECT_EQ(JpegOrientation(jpeg.data(), jpeg.size()), c.orientation) << c.what << " (in a JPEG)";
        }
    }
}

TEST(ExifOrientation, FoundOnlyInAnExifApp1BeforeTheFrame)
{
    Bytes six = Orientation(false, 6);
    Bytes inApp1 = JpegWith(six);
    EXPECT_EQ(JpegOrientation(inApp1.data(), inApp1.size()), 6);
    // Only the file's start is needed, and a cut inside the segment is no tag.
    EXPECT_EQ(JpegOrientation(inApp1.data(), inApp1.size() - 15), 6);
    EXPECT_EQ(JpegOrientation(inApp1.data(), 30), 1);
    Bytes inApp2 = JpegWith(six, 0xE2);
    EXPECT_EQ(JpegOrientation(inApp2.data(), inApp2.size()), 1);
    // An XMP APP1 before the Exif one is passed over.
    Bytes xmp = {'h', 't', 't', 'p', 0};
    Bytes both = JpegWith(xmp);
    Bytes exif = JpegWith(six);
    both.insert(both.begin() + 20 + 2 + 2 + xmp.size(), exif.begin() + 20, exif.end() - 15);
    EXPECT_EQ(JpegOrientation(both.data(), both.size()), 6);
    // After the frame header nothing is read.
    Bytes late = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0, 0xFF, 0xE1};
    Put16(&late, static_cast<uint32_t>(six.size() + 2), true);
    late.insert(late.end(), six.begin(), six.end());
    EXPECT_EQ(JpegOrientation(late.data(), late.size()), 1);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(JpegOrientation(png.data(), png.size()), 1);
}

namespace {

// A memory source that counts the bytes read through it.
struct CountingSource {
    MemorySource memory;
    ByteSource inner;
    uint64_t read = 0;
};

size_t CountingRead(void* context, void* buffer, size_t n)
{
    CountingSource* c = static_cast<CountingSource*>(context);
    size_t got = c->inner.read(c->inner.context, buffer, n);
    c->read += got;
    return got;
}

bool CountingSeek(void* context, uint64_t position)
{
    CountingSource* c = static_cast<CountingSource*>(context);
    return c->inner.seek(c->inner.context, position);
}

uint64_t CountingTell(void* context)
{
    CountingSource* c = static_cast<CountingSource*>(context);
    return c->inner.tell(c->inner.context);
}

// What the walk finds when the bytes arrive in pieces of chunk bytes, as
// a record being decoded hands them over.
int PushedOrientation(const Bytes& jpeg, size_t chunk)
{
    JpegWalkSink walk;
    ByteSink sink = MakeJpegWalkSink(&walk);
    for (size_t at = 0; at < jpeg.size(); at += chunk) {
        size_t n = jpeg.size() - at < chunk ? jpeg.size() - at : chunk;
        if (sink.write(sink.context, jpeg.data() + at, n) != n)
            break;  // the walk has finished and refuses the rest
    }
    return walk.walk.orientation;
}

Bytes Joined(const std::vector<Bytes>& parts)
{
    Bytes b;
    for (const Bytes& part : parts)
        b.insert(b.end(), part.begin(), part.end());
    return b;
}

Bytes Repeated(const Bytes& part, size_t times)
{
    return Joined(std::vector<Bytes>(times, part));
}

}  // namespace

// The walk passes over segments by seeking, so the Exif block is found
// after a colour profile of 64 KiB or several large segments, while
// reading only segment headers and the Exif block; never after the frame,
// past a cut, over a malformed length or past its bound on markers. The
// walk fed in order (a record being decoded) finds the same.
TEST(ExifOrientation, WalkPassesOverSegmentsBeforeTheExif)
{
    const Bytes six = ExifOrientationSegment(6);
    const Bytes profile = LargestProfileSegment();
    const Bytes start = {0xFF, 0xD8};
    const Bytes tiny = JpegSegment(0xEC, {});  // an empty APP12: 4 bytes
    const Bytes frame = {0xFF, 0xC0, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
    const Bytes xmp = JpegSegment(0xE1, Joined({{'h', 't', 't', 'p', ':', '/', '/'}, Bytes(30000, 'x')}));
    const uint32_t bound = JPEG_WALK_MAX_MARKERS;
    struct Case {
        const char* what;
        Bytes jpeg;
        int orientation;
        uint64_t mostRead;  // bytes the walk may read through the source
    } cases[] = {
        {"Exif first", JpegWithSegments(8, 4, {six}), 6, 2 + six.size()},
        {"after a 64 KiB colour profile", JpegWithSegments(8, 4, {profile, six}), 6, 2 + 4 + six.size()},
        {"after a profile of two full segments", JpegWithSegments(8, 4, {profile, profile, six}), 6,
         2 + 8 + six.size()},
        {"after several segments, over 64 KiB in all",
         JpegWithSegments(8, 4, {JpegSegment(0xE0, Bytes(20000, 1)), xmp, JpegSegment(0xED, Bytes(30000, 2)),
                                 JpegSegment(0xDB, Bytes(9000, 3)), six}),
         6, 2 + 16 + 6 + six.size()},
        {"the first Exif of two", JpegWithSegments(8, 4, {profile, six, ExifOrientationSegment(3)}), 6, ~0ull},
        {"fill bytes before a marker", Joined({start, {0xFF, 0xFF, 0xFF}, profile, six, frame}), 6, ~0ull},
        {"Exif only after the frame", Joined({start, profile, frame, six}), 1, ~0ull},
        {"Exif only after the scan", Joined({Jpeg(8, 4, false, false), six}), 1, ~0ull},
        {"a segment cut by the file's end", Cut(JpegWithSegments(8, 4, {profile, six}), 30000), 1, ~0ull},
        {"the Exif segment cut", Cut(JpegWithSegments(8, 4, {profile, six}), 2 + profile.size() + 20), 1, ~0ull},
        {"the file ends at a segment's end", Joined({start, profile}), 1, ~0ull},
        {"a segment length of 1", Joined({start, {0xFF, 0xE2, 0, 1}, six, frame}), 1, ~0ull},
        {"a segment length of 0", Joined({start, {0xFF, 0xE2, 0, 0}, six, frame}), 1, ~0ull},
        {"a segment length past the file", Joined({start, {0xFF, 0xE2, 0xFF, 0xFF}, six, frame}), 1, ~0ull},
        {"no marker where one belongs", Joined({start, profile, {0x00}, six}), 1, ~0ull},
        {"tiny segments up to the bound", Joined({start, Repeated(tiny, bound - 1), six, frame}), 6, ~0ull},
        {"tiny segments past the bound", Joined({start, Repeated(tiny, bound), six, frame}), 1, ~0ull},
        {"fill bytes past the bound", Joined({start, {0xFF}, Bytes(bound, 0xFF), six, frame}), 1, ~0ull},
        {"no start marker", Joined({{0xFF, 0xD9}, six}), 1, ~0ull},
        {"empty", {}, 1, ~0ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JpegOrientation(c.jpeg.data(), c.jpeg.size()), c.orientation) << c.what;
        CountingSource counting;
        counting.inner = MakeMemorySource(&counting.memory, c.jpeg.data(), c.jpeg.size());
        ByteSource source = {CountingRead, CountingSeek, CountingTell, c.jpeg.size(), &counting};
        EXPECT_EQ(JpegSourceOrientation(&source), c.orientation) << c.what << " (counted)";
        EXPECT_LE(counting.read, c.mostRead) << c.what;
        for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20})
            EXPECT_EQ(PushedOrientation(c.jpeg, chunk), c.orientation) << c.what << " (pushed in " << chunk << ")";
    }
}

// Each orientation's steps, applied to a 3 x 2 picture by the saver's own
// turn (used where the imaging component's turns copy nothing), put the
// stored first row and first column where the tag says they belong.
TEST(ExifOrientation, TurnsShowEveryOrientationUpright)
{
    // The side of the upright picture the stored row 0 and column 0 lie
    // along, as the tag defines them.
    struct Case {
        int orientation;
        char row0, column0;  // 't'op, 'b'ottom, 'l'eft, 'r'ight
    } cases[] = {{1, 't', 'l'}, {2, 't', 'r'}, {3, 'b', 'r'}, {4, 'b', 'l'},
                 {5, 'l', 't'}, {6, 'r', 't'}, {7, 'r', 'b'}, {8, 'l', 'b'}};
    const int width = 3, height = 2;
    std::vector<uint32_t> stored(width * height);
    for (size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<uint32_t>(i);  // each pixel names where it was
    for (const Case& c : cases) {
        int w = width, h = height;
        std::vector<uint32_t> upright = TurnPixels(stored, &w, &h, StepsToUpright(c.orientation));
        ASSERT_EQ(upright.size(), stored.size());
        EXPECT_EQ(OrientationSwapsSides(c.orientation), w == height) << c.orientation;
        // The side of the upright picture where every pixel of a stored
        // line lies.
        auto sideOf = [&](const std::vector<uint32_t>& line) {
            std::string sides = "tblr";
            for (uint32_t value : line) {
                size_t at = 0;
                while (upright[at] != value)
                    ++at;
                int x = static_cast<int>(at) % w, y = static_cast<int>(at) / w;
                std::string here;
                if (y == 0) here += 't';
                if (y == h - 1) here += 'b';
                if (x == 0) here += 'l';
                if (x == w - 1) here += 'r';
                std::string both;
                for (char side : sides)
                    if (here.find(side) != std::string::npos)
                        both += side;
                sides = both;
            }
            return sides.size() == 1 ? sides[0] : '?';
        };
        EXPECT_EQ(sideOf({0, 1, 2}), c.row0) << c.orientation;
        EXPECT_EQ(sideOf({0, 3}), c.column0) << c.orientation;
        EXPECT_STRNE(OrientationText(c.orientation), "");
    }
    EXPECT_STREQ(OrientationText(6), "turned 90 right");
    EXPECT_EQ(StepsToUpright(0).quarterTurns, 0);
    EXPECT_FALSE(StepsToUpright(9).mirror);
}

TEST(ExplorerView, OrderAsExplorerShowsIt)
{
    std::vector<std::string> names = {"Photo 10.jpg", "photo 2.jpg", "Été.jpg", "apple.jpg", "Zebra.jpg",
                                      "Photo 1.jpg", "_first.jpg", "IMG_0009.jpg", "IMG_10.jpg", "img_0010.jpg",
                                      "b.jpg", "B.jpg", "émile.jpg", "eve.jpg", "2.jpg", "10.jpg", "x\xff.jpg"};
    SortNaturally(&names);
    std::vector<std::string> expected = {"_first.jpg", "2.jpg", "10.jpg", "apple.jpg", "B.jpg", "b.jpg",
                                         "émile.jpg", "Été.jpg", "eve.jpg", "IMG_0009.jpg", "IMG_10.jpg",
                                         "img_0010.jpg", "Photo 1.jpg", "photo 2.jpg", "Photo 10.jpg", "x\xff.jpg",
                                         "Zebra.jpg"};
    EXPECT_EQ(names, expected);
    // A strict weak order: no name before itself, and equal-looking names
    // kept apart by their bytes.
    for (const std::string& a : names)
        EXPECT_FALSE(NaturalLess(a, a)) << a;
    EXPECT_TRUE(NaturalLess("a01", "a1") != NaturalLess("a1", "a01"));
    EXPECT_TRUE(NaturalLess("99999999999999999999998", "99999999999999999999999"));
}

TEST(ExplorerView, HiddenNamesAndShortSuffixes)
{
    for (const char* name : {"Thumbs.db", "THUMBS.DB", "desktop.ini", "Desktop.ini", "ehthumbs.db", ".DS_Store",
                             ".hidden.jpg"})
        EXPECT_TRUE(IsNameExplorerHides(name)) << name;
    for (const char* name : {"Thumbs.db.jpg", "desktop.jpg", "photo.jpg", "DS_Store"})
        EXPECT_FALSE(IsNameExplorerHides(name)) << name;
    struct Case {
        const char* name;
        const char* suffix;
    } cases[] = {{"a.jpeg", ".JPG"}, {"b.JPEG", ".JPG"}, {"c.jpg", ".JPG"}, {"d.midi", ".MID"},
                 {"e.aiff", ".AIF"}, {"f.aifc", ".AIF"}, {"g.png", ".PNG"}, {"j.tiff", ".TIF"}, {"k.Tif", ".TIF"}, {"dir.jpeg/h", ""}, {"i", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(ShortMediaSuffix(c.name), c.suffix) << c.name;
}

namespace {

Bytes Wav(bool fmt = true, bool data = true)
{
    Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    if (fmt) {
        Bytes f = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x40, 0x1F, 0, 0, 1, 0, 8, 0};
        b.insert(b.end(), f.begin(), f.end());
    }
    if (data)
        b.insert(b.end(), {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x80, 0x80, 0x80, 0x80});
    return b;
}

}  // namespace

TEST(SoundCheck, KindsFromTheirOwnStructure)
{
    Bytes midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0};
    Bytes mp3Frame = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    Bytes id3 = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 0, 0};
    id3.insert(id3.end(), mp3Frame.begin(), mp3Frame.end());
    Bytes wma = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
    wma.resize(64, 0);
    Bytes aiff = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0, 18};
    aiff.resize(aiff.size() + 18, 0);
    aiff.insert(aiff.end(), {'S', 'S', 'N', 'D', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes wavDataFirst = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        SoundFormat format;
        const char* problem;  // a piece of it; nullptr: accepted
    } cases[] = {
        {"chime.wav", Wav(), SOUND_WAV, nullptr},
        {"tune.MID", midi, SOUND_MIDI, nullptr},
        {"tune.midi", midi, SOUND_MIDI, nullptr},
        {"song.mp3", mp3Frame, SOUND_MP3, nullptr},
        {"tagged.mp3", id3, SOUND_MP3, nullptr},
        {"song.wma", wma, SOUND_WMA, nullptr},
        {"a.aiff", aiff, SOUND_AIFF, nullptr},
        {"readme.txt", Bytes(100, 'x'), SOUND_UNKNOWN, "its name does not end"},
        {"Thumbs.db", Bytes(100, 0), SOUND_UNKNOWN, "its name does not end"},
        {"text.wav", Bytes(100, 'x'), SOUND_UNKNOWN, "its content is not that of a WAV, MP3, MIDI, WMA or AIFF sound"},
        {"empty.wav", {}, SOUND_UNKNOWN, "its content is not that of"},
        {"no fmt.wav", Wav(false, false), SOUND_WAV, "no fmt chunk"},
        {"no data.wav", Wav(true, false), SOUND_WAV, "no data chunk"},
        {"data first.wav", wavDataFirst, SOUND_WAV, "before its fmt"},
        {"cut fmt.wav", Cut(Wav(true, false), 20), SOUND_WAV, "fmt chunk is cut short"},
        {"tag only.mp3", Cut(id3, 12), SOUND_MP3, "no audio frame"},
        {"bad frame.mp3", [] { Bytes b = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 0, 0}; return b; }(),
         SOUND_MP3, "no MPEG audio frame"},
        {"no track.mid", Cut(midi, 14), SOUND_MIDI, "no MTrk"},
        {"cut header.wma", Cut(wma, 20), SOUND_WMA, "cut short"},
        {"no sound.aif", Cut(aiff, 38), SOUND_AIFF, "no SSND"},
        // An odd-length last chunk whose pad byte would lie past the end.
        {"odd end.aif", [] {
             Bytes b = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F', 'X', 'X', 'X', 'X', 0, 0, 0, 1, 0};
             return b;
         }(), SOUND_AIFF, "no COMM"},
        {"odd end.wav", [] {
             Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 1, 0, 0, 0, 0};
             return b;
         }(), SOUND_WAV, "no fmt chunk"},
        {"wave named.mp3", Wav(), SOUND_WAV,
         "it is named as an MP3 sound but holds a WAV sound, which Windows plays only under its own extension: rename "
         "it to .wav"},
    };
    for (const Case& c : cases) {
        SoundCheck check = CheckSound(c.name, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(check.format, c.format) << c.name;
        if (c.problem == nullptr) {
            EXPECT_EQ(check.problem, "") << c.name;
        } else {
            EXPECT_NE(check.problem.find(c.problem), std::string::npos) << c.name << ": " << check.problem;
        }
    }
}

TEST(StoreDecision, CompressesWhatShrinksOnly)
{
    // Seeded noise stands for a photo's entropy-coded data.
    Bytes noise(300000);
    uint32_t state = 12345;
    for (uint8_t& b : noise) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    Bytes text;
    while (text.size() < 200000) {
        const char* line = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
        text.insert(text.end(), line, line + std::strlen(line));
    }
    // A picture's pixels: a smooth ramp; a sound: a slow wave.
    Bytes ramp(120000), wave(50000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i / 3 % 256 / 8);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<uint8_t>(128 + (i % 64 < 32 ? i % 32 : 32 - i % 32));
    // A photo's header and tail (metadata, tables) do not sway it: the
    // pieces are taken from the middle of each sixteenth of the file.
    Bytes mostlyNoise = noise;
    std::fill(mostlyNoise.begin(), mostlyNoise.begin() + 8192, 0);
    std::fill(mostlyNoise.end() - 8192, mostlyNoise.end(), 0);
    struct Case {
        const char* what;
        Bytes bytes;
        bool pays;
    } cases[] = {
        {"noise", noise, false},
        {"small noise", Cut(noise, 900), false},
        {"noise with a blank header and tail", mostlyNoise, false},
        {"text", text, true},
        {"small text", Cut(text, 90), true},
        {"pixels", ramp, true},
        {"a sound", wave, true},
        {"empty", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompressionPays(c.bytes.data(), c.bytes.size()), c.pays) << c.what;
}
