/*
 * Checks whether a BMP, JPEG, PNG, GIF or TIFF file is sound enough to show, from either the whole
 * file or only a head of it. CheckPictureHead picks the format by its leading bytes and hands the
 * bytes to one walker per format. Each walker answers Bad with a plain-words problem, SoFar when
 * the head ran out before anything was found wrong, or Good when the whole file passed.
 * SearchJpegEnd carries the search for a JPEG's end-of-image marker across pieces read in order.
 * The limit helpers turn a known size into the too-large message.
 */
#include "media/picture_check.h"

#include "format/picture_limits.h"

#include <cstdio>
#include <cstring>

namespace {

// The file header and the largest info header a BMP has.
const size_t BMP_HEADER_MAX = 14 + 124;

uint32_t Be32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint32_t Be16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}

uint32_t Le16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// The value is built from two little-endian halves, the low half first.
uint32_t Le32(const uint8_t* p)
{
    return Le16(p) | Le16(p + 2) << 16;
}

// Only the format and the problem are set. All other fields keep PictureCheck's defaults.
PictureCheck Bad(PictureFormat format, const std::string& problem)
{
    PictureCheck check;
    check.format = format;
    check.problem = problem;
    return check;
}

// Sound as far as a file's head goes: what lies past it is checked when
// the whole file is read.
PictureCheck SoFar(PictureFormat format, uint32_t width, uint32_t height, uint64_t imageDataAt = 0)
{
    PictureCheck check;
    check.imageDataAt = imageDataAt;
    check.format = format;
    check.width = width;
    check.height = height;
    // The size counts as known only when both sides were read. A head that stopped before the
    // header leaves both at 0 and this false.
    check.sizeKnown = width != 0 && height != 0;
    return check;
}

PictureCheck Good(PictureFormat format, uint32_t width, uint32_t height, uint64_t imageDataAt = 0)
{
    PictureCheck check;
    check.imageDataAt = imageDataAt;
    check.format = format;
    check.width = width;
    check.height = height;
    // A zero side turns an otherwise sound file into a failure, carried as a Good result with a
    // problem.
    if (width == 0 || height == 0)
        check.problem = "its width or height is 0";
    return check;
}

// A chunk's four-byte name as text: bytes that are not printable ASCII
// (a damaged name) as \xNN escapes, so messages stay valid UTF-8.
std::string ChunkName(const uint8_t* type)
{
    std::string name;
    for (int i = 0; i < 4; ++i) {
        // The backslash is escaped too, so a literal backslash is never read as an escape. The
        // bytes I, D, 0x00, T come out as ID\x00T.
        if (type[i] >= 0x20 && type[i] < 0x7F && type[i] != '\\') {
            name += static_cast<char>(type[i]);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", type[i]);
            name += escaped;
        }
    }
    return name;
}

// Every check below reads size bytes at b; whole says they are the whole
// file, not only its head.
PictureCheck CheckPng(const uint8_t* b, size_t size, bool whole)
{
    // The walk starts past the eight-byte signature, which the caller has already matched.
    size_t at = 8;
    uint32_t width = 0, height = 0;
    bool header = false, pixels = false;
    while (true) {
        // Every chunk needs 12 bytes of frame: length, type and CRC. at never passes size, because
        // each length is bounded below before at moves on.
        if (size - at < 12)
            return whole ? Bad(PICTURE_PNG, "it ends inside a chunk (cut short?)") : SoFar(PICTURE_PNG, width, height);
        uint32_t length = Be32(b + at);
        // PNG caps chunk lengths at 2^31-1, so a larger length is a fault whether or not the whole
        // file is here.
        if (length > 0x7FFFFFFF)
            return Bad(PICTURE_PNG, "a chunk runs past the end of the file (cut short?)");
        // Comparing against the room left avoids overflow in at+12+length. In a head, a chunk that
        // reaches past the head's end is no fault yet.
        if (length > size - at - 12)
            return whole ? Bad(PICTURE_PNG, "a chunk runs past the end of the file (cut short?)")
                         : SoFar(PICTURE_PNG, width, height);
        const uint8_t* type = b + at + 4;
        const uint8_t* data = type + 4;
        // The CRC covers the type and the data but not the length. It is checked for every chunk,
        // including ones not otherwise read.
        if (PngCrc(type, length + 4) != Be32(data + length))
            return Bad(PICTURE_PNG, "the " + ChunkName(type) + " chunk fails its CRC check");
        // Only the first chunk takes this branch, and it must be a 13-byte IHDR.
        if (!header) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return Bad(PICTURE_PNG, "it does not start with its IHDR chunk");
            width = Be32(data);
            height = Be32(data + 4);
            uint8_t depth = data[8], colour = data[9];
            // Allowed depths per colour type: greyscale 1 to 16, palette 1 to 8, and RGB, grey
            // with alpha or RGBA at 8 or 16.
            bool depthFits = (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
                             (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
                             ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
            // The compression and filter methods must be 0, and interlacing 0 or 1.
            if (!depthFits || data[10] != 0 || data[11] != 0 || data[12] > 1)
                return Bad(PICTURE_PNG, "its IHDR chunk names no valid pixel format");
            if (width > 0x7FFFFFFF || height > 0x7FFFFFFF)
                return Bad(PICTURE_PNG, "its width or height is too large");
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            pixels = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (!pixels)
                return Bad(PICTURE_PNG, "it holds no IDAT chunk (no pixels)");
            // IEND ends the walk. Anything after it is not read.
            return Good(PICTURE_PNG, width, height);
        }
        // Chunks of any other type are skipped once their CRC passes.
        at += 12 + length;
    }
}

// Skips GIF data sub-blocks from at; false when they run past the end.
bool SkipSubBlocks(const uint8_t* b, size_t size, size_t* at)
{
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the run.
    // On success at is left just past that zero byte.
    while (*at < size) {
        uint8_t length = b[(*at)++];
        if (length == 0)
            return true;
        if (length > size - *at)
            return false;
        *at += length;
    }
    // The bytes ran out before the terminating zero length.
    return false;
}

PictureCheck CheckGif(const uint8_t* b, size_t size, bool whole)
{
    if (size < 13)
        return Bad(PICTURE_GIF, "it ends inside its header (cut short?)");
    // These are the logical screen sides, little-endian.
    uint32_t width = Le16(b + 6), height = Le16(b + 8);
    size_t at = 13;
    // When the global colour table flag is set, its size is three bytes times 2^(n+1) entries. For
    // n = 7 that is 3 << 8 = 768 bytes.
    if (b[10] & 0x80)
        at += 3u << ((b[10] & 7) + 1);
    bool image = false;
    while (at < size) {
        uint8_t kind = b[at++];
        // 0x3B is the trailer. A file must have shown at least one image before it.
        if (kind == 0x3B) {
            if (!image)
                return Bad(PICTURE_GIF, "it holds no image");
            return Good(PICTURE_GIF, width, height);
        }
        if (kind == 0x21) {
            ++at;  // the extension's label
            if (!SkipSubBlocks(b, size, &at))
                break;
        } else if (kind == 0x2C) {
            // The image descriptor after the separator takes 9 bytes (position, size, flags) plus
            // at least the code size byte.
            if (size - at < 10)
                break;
            uint8_t flags = b[at + 8];
            at += 9;
            // A local colour table follows the descriptor, sized the same way as the global one.
            if (flags & 0x80)
                at += 3u << ((flags & 7) + 1);
            if (at >= size)
                break;
            uint8_t codeSize = b[at++];
            // LZW minimum code sizes below 2 or above 11 are refused.
            if (codeSize < 2 || codeSize > 11)
                return Bad(PICTURE_GIF, "an image names an impossible code size");
            if (!SkipSubBlocks(b, size, &at))
                break;
            image = true;
        } else {
            return Bad(PICTURE_GIF, "it holds a block of unknown kind");
        }
    }
    // In a head, bytes running out or a broken sub-block is not yet a fault.
    if (!whole)
        return SoFar(PICTURE_GIF, width, height);
    return Bad(PICTURE_GIF, "it ends before its trailer (cut short?)");
}

bool IsFrameMarker(uint8_t m)
{
    // These are the frame header markers C0 to CF, leaving out C4, C8 and CC, which share that
    // range but are not frames.
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

PictureCheck CheckJpeg(const uint8_t* b, size_t size, bool whole)
{
    // The walk starts just past the start-of-image bytes.
    size_t at = 2;
    uint32_t width = 0, height = 0;
    bool frame = false;
    while (true) {
        if (at >= size && !whole)
            return SoFar(PICTURE_JPEG, width, height);
        if (at >= size)
            return Bad(PICTURE_JPEG, "it ends before its image data (cut short?)");
        if (b[at] != 0xFF)
            return Bad(PICTURE_JPEG, "a segment is not followed by a marker");
        while (at < size && b[at] == 0xFF)
            ++at;  // fill bytes before a marker
        if (at >= size)
            return whole ? Bad(PICTURE_JPEG, "it ends before its image data (cut short?)")
                         : SoFar(PICTURE_JPEG, width, height);
        uint8_t marker = b[at++];
        // TEM and RST0 to RST7 carry no length field, so the walk goes straight to the next
        // marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // A start-of-image or end-of-image marker before the first scan means there is no image.
        if (marker == 0xD9 || marker == 0xD8)
            return Bad(PICTURE_JPEG, "it ends before its image data");
        // In a head, a missing length or a valid length reaching past the head is not yet a fault.
        // A length below 2 falls through to Bad below.
        if (!whole && (size - at < 2 || (Be16(b + at) >= 2 && Be16(b + at) > size - at)))
            return SoFar(PICTURE_JPEG, width, height);
        if (size - at < 2 || Be16(b + at) < 2 || Be16(b + at) > size - at)
            return Bad(PICTURE_JPEG, "a segment runs past the end of the file (cut short?)");
        // The length counts its own two bytes, so at+length lands on the next marker.
        uint32_t length = Be16(b + at);
        if (IsFrameMarker(marker)) {
            if (length < 8)
                return Bad(PICTURE_JPEG, "its frame header is too short");
            // The frame header is length (2), precision (1), height (2), width (2), component
            // count (1), then 3 bytes per component. Three components need a length of at least
            // 17.
            height = Be16(b + at + 3);
            width = Be16(b + at + 5);
            uint8_t components = b[at + 7];
            if (components == 0 || components > 4 || length < 8 + 3u * components)
                return Bad(PICTURE_JPEG, "its frame header names an impossible number of colour components");
            frame = true;
        }
        at += length;
        // After the start-of-scan header is skipped, the walk leaves for the entropy-coded data.
        if (marker == 0xDA)
            break;
    }
    if (!frame)
        return Bad(PICTURE_JPEG, "its image data comes before any frame header");
    // The entropy-coded data ends at the end-of-image marker; later scans
    // start inside it, each at its own marker (a coded 0xFF is always
    // followed by 0, so no marker is mistaken).
    uint32_t scans = 1;
    // Only 0xFF followed by D9 or DA matters here. Stuffed FF 00 and restart markers are passed
    // over.
    for (size_t i = at; i + 1 < size; ++i) {
        if (b[i] != 0xFF)
            continue;
        if (b[i + 1] == 0xD9)
            return whole ? Good(PICTURE_JPEG, width, height, at) : SoFar(PICTURE_JPEG, width, height, at);
        // Start-of-scan markers are counted from the first one. The file is refused once the count
        // passes MAX_JPEG_SCANS.
        if (b[i + 1] == 0xDA && ++scans > MAX_JPEG_SCANS)
            return Bad(PICTURE_JPEG, "it comes in more than " + std::to_string(MAX_JPEG_SCANS) +
                                         " scans, far more than any camera or editor writes");
    }
    if (!whole)
        return SoFar(PICTURE_JPEG, width, height, at);
    return Bad(PICTURE_JPEG, JPEG_NO_END);
}

// A BMP's header says all: its pixels are checked by where they lie in a
// file of size bytes; b holds at least the header (or the whole file).
PictureCheck CheckBmp(const uint8_t* b, uint64_t size)
{
    // 26 bytes hold the file header plus the smallest (12-byte) info header.
    if (size < 26)
        return Bad(PICTURE_BMP, "it ends inside its header (cut short?)");
    uint32_t offset = Le32(b + 10);
    uint32_t headerSize = Le32(b + 14);
    int64_t width, height;
    uint32_t planes, bits, compression = 0;
    // The 12-byte core header has unsigned 16-bit sides and no compression field.
    if (headerSize == 12) {
        width = Le16(b + 18);
        // The height is signed. A negative height means rows run top down, and its magnitude is
        // the row count.
        height = static_cast<int16_t>(Le16(b + 20));
        planes = Le16(b + 22);
        bits = Le16(b + 24);
    } else if (headerSize >= 40 && headerSize <= 124 && size >= 14 + 40) {
        width = static_cast<int32_t>(Le32(b + 18));
        height = static_cast<int32_t>(Le32(b + 22));
        planes = Le16(b + 26);
        bits = Le16(b + 28);
        compression = Le32(b + 30);
    } else {
        return Bad(PICTURE_BMP, "its header is of no known size (cut short?)");
    }
    // The whole info header, whatever its stated size, must lie inside the file.
    if (size < 14u + headerSize)
        return Bad(PICTURE_BMP, "it ends inside its header (cut short?)");
    int64_t rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0)
        return Bad(PICTURE_BMP, "its width or height is 0 or negative");
    if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return Bad(PICTURE_BMP, "its header names no valid pixel format");
    // The allowed pairs are none with any depth, RLE8 with 8 bits, RLE4 with 4 bits, and bitfields
    // (3 or 6) with 16 or 32 bits.
    bool fits = (compression == 0) || (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                ((compression == 3 || compression == 6) && (bits == 16 || bits == 32));
    if (!fits)
        return Bad(PICTURE_BMP, "its compression is not one Windows decodes for its pixel format");
    // Pixel data must start after the headers and inside the file.
    if (offset < 14u + headerSize || offset >= size)
        return Bad(PICTURE_BMP, "its pixel data lies outside the file (cut short?)");
    // Run-length data has no fixed size, so only uncompressed and bitfield pixels are measured.
    if (compression == 0 || compression == 3 || compression == 6) {
        // Rows are padded to four bytes. Three pixels at 24 bits give (72 + 31) / 32 * 4 = 12
        // bytes a row.
        uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        if (rowBytes * static_cast<uint64_t>(rows) > size - offset)
            return Bad(PICTURE_BMP, "its pixel data runs past the end of the file (cut short?)");
    }
    return Good(PICTURE_BMP, static_cast<uint32_t>(width), static_cast<uint32_t>(rows));
}


// Reads TIFF numbers in the byte order the file's header names.
struct TiffReader {
    const uint8_t* b;
    bool big;
    // big is set when the header starts with 'M'; otherwise the numbers are read little-endian.
    uint32_t U16(size_t at) const { return big ? Be16(b + at) : Le16(b + at); }
    uint32_t U32(size_t at) const { return big ? Be32(b + at) : Le32(b + at); }
};

enum : uint32_t {
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_IMAGE_WIDTH = 256,
    TIFF_IMAGE_LENGTH = 257,
    TIFF_COMPRESSION = 259,
    TIFF_STRIP_OFFSETS = 273,
    TIFF_STRIP_BYTE_COUNTS = 279,
    TIFF_TILE_OFFSETS = 324,
    TIFF_TILE_BYTE_COUNTS = 325,
};

// One field of a directory: its type, how many values, and where they lie
// (inside the entry itself when they fit in its four bytes).
struct TiffField {
    bool present = false;
    uint32_t type = 0, count = 0;
    uint64_t at = 0;
};

bool IsShortOrLong(const TiffField& field)
{
    return field.type == TIFF_SHORT || field.type == TIFF_LONG;
}

// Compressions the imaging component's TIFF decoder reads: none, CCITT
// (modified Huffman, group 3, group 4), LZW, JPEG, deflate (both codes)
// and PackBits.
bool IsTiffCompressionShown(uint32_t compression)
{
    return (compression >= 1 && compression <= 5) || compression == 7 || compression == 8 ||
           compression == 32773 || compression == 32946;
}

// The first directory says all the saver shows: the picture's size, its
// compression and where its strips (or tiles) lie, each checked against
// the file's size. Later directories (further pages) are not read, and
// every loop below is bounded by the bytes it walks.
PictureCheck CheckTiff(const uint8_t* b, size_t size, uint64_t fileSize, bool whole)
{
    if (size < 8)
        return whole ? Bad(PICTURE_TIFF, "it ends inside its header (cut short?)") : SoFar(PICTURE_TIFF, 0, 0);
    const TiffReader r = {b, b[0] == 'M'};
    const uint64_t directory = r.U32(4);
    // The directory offset is checked against the whole file first and only then against the head,
    // so a head alone never hides a bad offset.
    if (directory < 8 || directory + 2 > fileSize)
        return Bad(PICTURE_TIFF, "its first directory lies outside the file (cut short?)");
    if (directory + 2 > size)
        return SoFar(PICTURE_TIFF, 0, 0);
    const uint32_t entries = r.U16(directory);
    if (entries == 0)
        return Bad(PICTURE_TIFF, "its first directory is empty");
    // Each entry is 12 bytes after the two-byte count. Ten entries end 122 bytes past the
    // directory.
    const uint64_t end = directory + 2 + 12ull * entries;
    if (end > fileSize)
        return Bad(PICTURE_TIFF, "its first directory runs past the end of the file (cut short?)");
    if (end > size)
        return SoFar(PICTURE_TIFF, 0, 0);
    TiffField width, height, compression, offsets, byteCounts, tileOffsets, tileByteCounts;
    for (uint64_t at = directory + 2; at < end; at += 12) {
        TiffField* field = nullptr;
        // Only the listed tags are kept. A repeated tag overwrites the earlier entry's record.
        switch (r.U16(at)) {
        case TIFF_IMAGE_WIDTH: field = &width; break;
        case TIFF_IMAGE_LENGTH: field = &height; break;
        case TIFF_COMPRESSION: field = &compression; break;
        case TIFF_STRIP_OFFSETS: field = &offsets; break;
        case TIFF_STRIP_BYTE_COUNTS: field = &byteCounts; break;
        case TIFF_TILE_OFFSETS: field = &tileOffsets; break;
        case TIFF_TILE_BYTE_COUNTS: field = &tileByteCounts; break;
        default: continue;
        }
        field->present = true;
        field->type = r.U16(at + 2);
        field->count = r.U32(at + 4);
        // Width, height and compression must each hold exactly one value.
        const bool single = field == &width || field == &height || field == &compression;
        if (field->count == 0 || (single && field->count != 1) || !IsShortOrLong(*field))
            return Bad(PICTURE_TIFF, "its first directory holds a size or image data field of the wrong kind");
        const uint64_t bytes = static_cast<uint64_t>(field->count) * (field->type == TIFF_SHORT ? 2 : 4);
        // Values of up to four bytes lie inside the entry's value field at +8. Otherwise that
        // field holds their offset.
        field->at = bytes <= 4 ? at + 8 : r.U32(at + 8);
        if (field->at + bytes > fileSize)
            return Bad(PICTURE_TIFF, "its first directory points past the end of the file (cut short?)");
    }
    if (!width.present || !height.present)
        return Bad(PICTURE_TIFF, "its first directory gives no width or height");
    // Single values, so inside their entries (and the head).
    const uint32_t w = width.type == TIFF_SHORT ? r.U16(width.at) : r.U32(width.at);
    const uint32_t h = height.type == TIFF_SHORT ? r.U16(height.at) : r.U32(height.at);
    if (compression.present) {
        const uint32_t kind = compression.type == TIFF_SHORT ? r.U16(compression.at) : r.U32(compression.at);
        if (!IsTiffCompressionShown(kind))
            return Bad(PICTURE_TIFF, "it is compressed in a way Windows does not decode");
    }
    // Strip offsets win. Tile tags are used only when no strip offsets are present.
    const bool tiled = !offsets.present && tileOffsets.present;
    const TiffField& starts = tiled ? tileOffsets : offsets;
    const TiffField& lengths = tiled ? tileByteCounts : byteCounts;
    if (!starts.present || !lengths.present)
        return Bad(PICTURE_TIFF, "its first directory does not say where its pixels are");
    if (starts.count != lengths.count)
        return Bad(PICTURE_TIFF, "its first directory gives its pixels' places and lengths in different numbers");
    const uint64_t startsEnd = starts.at + static_cast<uint64_t>(starts.count) * (starts.type == TIFF_SHORT ? 2 : 4);
    const uint64_t lengthsEnd =
        lengths.at + static_cast<uint64_t>(lengths.count) * (lengths.type == TIFF_SHORT ? 2 : 4);
    // When the lists lie past the head, the size is known but the pixel places are not yet
    // checked.
    if (startsEnd > size || lengthsEnd > size)
        return SoFar(PICTURE_TIFF, w, h);
    // Both lists lie inside the file, so this walks no more than its size.
    for (uint32_t i = 0; i < starts.count; ++i) {
        const uint64_t start = starts.type == TIFF_SHORT ? r.U16(starts.at + 2ull * i) : r.U32(starts.at + 4ull * i);
        const uint64_t length =
            lengths.type == TIFF_SHORT ? r.U16(lengths.at + 2ull * i) : r.U32(lengths.at + 4ull * i);
        // The 64-bit sum of two 32-bit values cannot overflow.
        if (start + length > fileSize)
            return Bad(PICTURE_TIFF, "its pixel data runs past the end of the file (cut short?)");
    }
    return whole ? Good(PICTURE_TIFF, w, h) : SoFar(PICTURE_TIFF, w, h);
}

}  // namespace

// This is a bitwise reflected CRC, eight shift steps per byte. The inversion before and after lets
// a previous result be passed back in to continue across pieces.
uint32_t PngCrc(const uint8_t* bytes, size_t size, uint32_t crc)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

PictureFormat PictureFormatOfName(const std::string& name)
{
    const MediaExtension* entry = MediaExtensionOfName(name);
    return entry ? entry->picture : PICTURE_UNKNOWN;
}

const char* PictureFormatName(PictureFormat format)
{
    switch (format) {
    case PICTURE_BMP: return "BMP";
    case PICTURE_JPEG: return "JPEG";
    case PICTURE_PNG: return "PNG";
    case PICTURE_GIF: return "GIF";
    case PICTURE_TIFF: return "TIFF";
    case PICTURE_UNKNOWN: break;
    }
    return "unknown";
}

PictureCheck CheckPictureHead(const uint8_t* head, size_t headSize, uint64_t fileSize)
{
    // whole holds when the head covers at least the file, and size is then clipped to fileSize.
    const bool whole = headSize >= fileSize;
    const size_t size = whole ? static_cast<size_t>(fileSize) : headSize;
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(head, png, 8) == 0)
        return CheckPng(head, size, whole);
    if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0))
        return CheckGif(head, size, whole);
    if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return CheckJpeg(head, size, whole);
    if (size >= 2 && head[0] == 'B' && head[1] == 'M')
        return whole || headSize >= BMP_HEADER_MAX ? CheckBmp(head, fileSize) : SoFar(PICTURE_BMP, 0, 0);
    // These are the little-endian and big-endian TIFF signatures, each followed by the value 42.
    if (size >= 4 && (std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
        return CheckTiff(head, size, fileSize, whole);
    return Bad(PICTURE_UNKNOWN, "its content is not that of a BMP, JPEG, PNG, GIF or TIFF picture");
}

PictureCheck CheckPicture(const uint8_t* bytes, size_t size)
{
    return CheckPictureHead(bytes, size, size);
}

const char* const JPEG_NO_END = "it has no end-of-image marker (cut short?)";

// Pieces must arrive in file order, because next is the file offset of each piece's start. The
// search looks for FF D9 at or after from, and the marker may be split across two pieces.
void SearchJpegEnd(JpegEndSearch* search, const uint8_t* piece, size_t size)
{
    const uint64_t start = search->next;
    search->next += size;
    // After a find, and for pieces that end at or before from, only next moves on.
    if (search->found || search->next <= search->from)
        return;
    // A piece that straddles from is searched from inside. A piece starting at 100 with from 130
    // begins at i = 30.
    size_t i = start >= search->from ? 0 : static_cast<size_t>(search->from - start);
    // A 0xFF that ended the previous piece, followed by D9 opening this one, is the marker.
    if (search->lastWasMarker && i == 0 && size > 0 && piece[0] == 0xD9) {
        search->found = true;
        return;
    }
    for (; i + 1 < size; ++i)
        if (piece[i] == 0xFF && piece[i + 1] == 0xD9) {
            search->found = true;
            return;
        }
    // Only a trailing 0xFF at or past from counts toward a split marker.
    search->lastWasMarker = size > 0 && piece[size - 1] == 0xFF && start + size - 1 >= search->from;
}

std::string PictureTooLargeText(uint32_t width, uint32_t height)
{
    return "it is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, larger than the slideshow shows: at most " + std::to_string(MAX_PICTURE_SIDE) +
           " pixels a side and " + std::to_string(MAX_PICTURE_PIXELS) + " pixels (64 megapixels) in all";
}

std::string PictureLimitProblem(const PictureCheck& check)
{
    // The result is empty when the size is unknown or within the saver's limits.
    if (!check.sizeKnown || PictureSizeFits(check.width, check.height))
        return std::string();
    return PictureTooLargeText(check.width, check.height);
}
