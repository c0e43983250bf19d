/*
 * Walks the boxes of an ISO base media file (HEIF or AVIF) to find every picture size it claims,
 * before any decoder allocates for them. The top-level boxes are scanned for the first meta box.
 * Its iinf, iloc, iprp and idat children fill one Meta of items, their locations and their
 * associated properties. Each item is then checked for several sizes: its ispe property, the
 * output size of a grid or overlay, and the coded sizes in HEVC sequence parameter sets or AV1
 * sequence headers, read from both the configuration property and the item's own data. Every size
 * passes through Note, which keeps the first too-large one. The first problem stops the walk, and
 * a shared budget caps the item bytes that are gathered.
 */
#include "media/iso_image_sizes.h"

#include <map>
#include <vector>

#include "format/picture_limits.h"

namespace {

// The problems this check reports. Damaged never replaces one already set, so the first one found
// is the one shown.
const char* const CUT_SHORT = "it ends before its picture data does (cut short?)";
const char* const DAMAGED_DATA = "its picture data is damaged";
const char* const DAMAGED_BOXES = "its structure does not hold together";

// Packs four characters big-endian, so FourCc("meta") equals the type ReadBox reads from the same
// four bytes of a box header.
uint32_t FourCc(const char* name)
{
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint8_t(name[3]);
}

// Reads big-endian numbers from [at, end); a read past the end sets failed
// and gives 0, so a parser checks once at the end of what it reads.
struct Cursor {
    const uint8_t* b;
    size_t at, end;
    // Once set, failed stays set, and every later Take returns 0.
    bool failed = false;
    uint64_t Take(size_t n)
    {
        // n is compared with end - at rather than at + n with end, so nothing overflows. Take(0)
        // reads nothing and returns 0, which lets iloc fields of size 0 be skipped.
        if (failed || n > end - at) {
            failed = true;
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v = v << 8 | b[at + i];
        at += n;
        return v;
    }
};

// Reads bits, most significant first; a read past the end sets failed.
struct BitReader {
    const uint8_t* b;
    size_t size;
    size_t bit = 0;
    bool failed = false;
    // Callers that only skip pass n above 32, as Bits(88) does; the value then keeps only its low
    // 32 bits.
    uint32_t Bits(unsigned n)
    {
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (bit >= size * 8) {
                failed = true;
                return 0;
            }
            v = v << 1 | ((b[bit / 8] >> (7 - bit % 8)) & 1);
            ++bit;
        }
        return static_cast<uint32_t>(v);
    }
    // An unsigned Exp-Golomb number, as HEVC codes its parameters.
    uint32_t Ue()
    {
        unsigned zeros = 0;
        while (!failed && Bits(1) == 0)
            if (++zeros > 31) {
                failed = true;
                return 0;
            }
        return static_cast<uint32_t>((uint64_t(1) << zeros) - 1 + Bits(zeros));
    }
};

// start and end bound the payload; the header is not included.
struct Box {
    uint32_t type = 0;
    size_t start = 0, end = 0;  // its payload
};

// The box at `at` inside [at, end); false when it does not fit there.
bool ReadBox(const uint8_t* b, size_t at, size_t end, Box* box)
{
    // The caller keeps at <= end. A size of 1 means a 64-bit size follows the type, with a 16-byte
    // header; a size of 0 means the box runs to end. Example: 00 00 00 18 then a type at 0 gives
    // the payload [8, 24).
    if (end - at < 8)
        return false;
    uint64_t size = uint64_t(b[at]) << 24 | uint64_t(b[at + 1]) << 16 | uint64_t(b[at + 2]) << 8 | b[at + 3];
    size_t header = 8;
    if (size == 1) {
        Cursor c = {b, at + 8, end};
        size = c.Take(8);
        header = 16;
        if (c.failed)
            return false;
    } else if (size == 0) {
        size = end - at;
    }
    // A box must hold at least its own header, so every walk that steps with at = box.end moves
    // forward.
    if (size < header || size > end - at)
        return false;
    box->type = FourCc(reinterpret_cast<const char*>(b + at + 4));
    box->start = at + header;
    box->end = at + static_cast<size_t>(size);
    return true;
}

struct Extent {
    uint64_t offset = 0, length = 0;
};

// A single entry gathers what iinf, iloc and ipma each say about one id.
struct Item {
    uint32_t id = 0;
    uint32_t type = 0;
    bool located = false;
    unsigned method = 0;  // 0: in the file, 1: in the idat box
    uint64_t base = 0;
    std::vector<Extent> extents;
    std::vector<uint32_t> properties;  // indexes into ipco, from 1
};

struct Meta {
    std::map<uint32_t, Item> items;  // by id
    std::vector<Box> properties;
    Box idat;
    bool hasIdat = false;
};

// std::map's operator[] makes the entry the first time an id is seen, so iinf, iloc and ipma may
// come in any order and each fills its own part of the same item.
Item* ItemOf(Meta* meta, uint32_t id)
{
    Item* item = &meta->items[id];
    item->id = id;
    return item;
}

bool ReadItemInfo(const uint8_t* b, const Box& iinf, Meta* meta)
{
    Cursor c = {b, iinf.start, iinf.end};
    // A full box: the version is the top byte of the first four bytes. The entry count after it is
    // skipped, and the loop walks child boxes up to the end of iinf instead.
    const uint64_t version = c.Take(4) >> 24;
    c.Take(version == 0 ? 2 : 4);
    if (c.failed)
        return false;
    Box infe;
    for (size_t at = c.at; at < iinf.end; at = infe.end) {
        if (!ReadBox(b, at, iinf.end, &infe))
            return false;
        if (infe.type != FourCc("infe"))
            continue;
        Cursor e = {b, infe.start, infe.end};
        const uint64_t v = e.Take(4) >> 24;
        if (v < 2)
            continue;  // the oldest entries name no item type
        // infe version 2 has a 16-bit item id and version 3 a 32-bit one. The 2 bytes after it are
        // skipped, then comes the item type.
        const uint32_t id = static_cast<uint32_t>(e.Take(v == 2 ? 2 : 4));
        e.Take(2);
        const uint32_t type = static_cast<uint32_t>(e.Take(4));
        if (e.failed)
            return false;
        ItemOf(meta, id)->type = type;
    }
    return true;
}

bool ReadItemLocations(const uint8_t* b, const Box& iloc, Meta* meta)
{
    Cursor c = {b, iloc.start, iloc.end};
    const uint64_t version = c.Take(4) >> 24;
    const uint64_t sizes = c.Take(1), more = c.Take(1);
    // Example: a sizes byte of 0x44 gives 4-byte offsets and lengths; a more byte of 0x00 gives no
    // base and no index, read as Take(0).
    const size_t offsetSize = size_t(sizes >> 4), lengthSize = size_t(sizes & 15), baseSize = size_t(more >> 4);
    const size_t indexSize = version == 1 || version == 2 ? size_t(more & 15) : 0;
    if (version > 2)
        return false;
    for (size_t s : {offsetSize, lengthSize, baseSize, indexSize})
        if (s != 0 && s != 4 && s != 8)
            return false;
    const uint64_t count = c.Take(version < 2 ? 2 : 4);
    for (uint64_t i = 0; i < count && !c.failed; ++i) {
        Item* item = ItemOf(meta, static_cast<uint32_t>(c.Take(version < 2 ? 2 : 4)));
        // Only versions 1 and 2 carry a construction method, in the low 4 bits; version 0 is
        // always in the file.
        item->method = version == 0 ? 0 : unsigned(c.Take(2) & 15);
        c.Take(2);  // the data reference
        item->base = c.Take(baseSize);
        const uint64_t extents = c.Take(2);
        // A repeated id keeps only its last listing, and located is true only when every field of
        // it was read.
        item->extents.clear();
        for (uint64_t k = 0; k < extents && !c.failed; ++k) {
            c.Take(indexSize);
            Extent extent;
            extent.offset = c.Take(offsetSize);
            extent.length = c.Take(lengthSize);
            item->extents.push_back(extent);
        }
        item->located = !c.failed;
    }
    return !c.failed;
}

bool ReadProperties(const uint8_t* b, const Box& iprp, Meta* meta)
{
    Box box;
    // ipco children are kept in their order, because the ipma indexes count into that list from 1.
    for (size_t at = iprp.start; at < iprp.end; at = box.end) {
        if (!ReadBox(b, at, iprp.end, &box))
            return false;
        if (box.type == FourCc("ipco")) {
            Box property;
            for (size_t p = box.start; p < box.end; p = property.end) {
                if (!ReadBox(b, p, box.end, &property))
                    return false;
                meta->properties.push_back(property);
            }
        } else if (box.type == FourCc("ipma")) {
            Cursor c = {b, box.start, box.end};
            const uint64_t head = c.Take(4);
            // Version 1 or more widens item ids to 32 bits, and flag bit 0 widens the property
            // indexes to 15 bits.
            const bool wideItem = (head >> 24) >= 1, wideIndex = (head & 1) != 0;
            const uint64_t entries = c.Take(4);
            for (uint64_t i = 0; i < entries && !c.failed; ++i) {
                Item* item = ItemOf(meta, static_cast<uint32_t>(c.Take(wideItem ? 4 : 2)));
                const uint64_t associations = c.Take(1);
                for (uint64_t k = 0; k < associations && !c.failed; ++k) {
                    const uint64_t v = c.Take(wideIndex ? 2 : 1);
                    // The top bit of each association is dropped. Example: the byte 0x83 names
                    // property 3.
                    item->properties.push_back(static_cast<uint32_t>(v & (wideIndex ? 0x7FFF : 0x7F)));
                }
            }
            if (c.failed)
                return false;
        }
    }
    return true;
}

bool ReadMeta(const uint8_t* b, const Box& meta, Meta* out)
{
    Box box;
    // meta is a full box, so start + 4 skips its version and flags. Children other than the four
    // read here are passed over.
    for (size_t at = meta.start + 4; at < meta.end; at = box.end) {
        if (!ReadBox(b, at, meta.end, &box))
            return false;
        bool read = true;
        if (box.type == FourCc("iinf"))
            read = ReadItemInfo(b, box, out);
        else if (box.type == FourCc("iloc"))
            read = ReadItemLocations(b, box, out);
        else if (box.type == FourCc("iprp"))
            read = ReadProperties(b, box, out);
        else if (box.type == FourCc("idat")) {
            out->idat = box;
            out->hasIdat = true;
        }
        if (!read)
            return false;
    }
    return true;
}

// An item's data, joined from its extents: a view of the file where it is
// one extent, a copy otherwise.
struct ItemData {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    std::vector<uint8_t> joined;
};

bool GatherItemData(const uint8_t* b, size_t fileSize, const Meta& meta, const Item& item, uint64_t* budget,
                    ItemData* data)
{
    // Method 0 counts offsets from the start of the file and method 1 from the start of the idat
    // payload; any other method is refused.
    if (item.method > 1 || (item.method == 1 && !meta.hasIdat))
        return false;
    const uint64_t start = item.method == 1 ? meta.idat.start : 0;
    const uint64_t end = item.method == 1 ? meta.idat.end : fileSize;
    for (size_t k = 0; k < item.extents.size(); ++k) {
        const Extent& e = item.extents[k];
        const uint64_t from = item.base + e.offset;
        // from < item.base catches a base + offset that wrapped round 64 bits.
        if (from < item.base || from > end - start)
            return false;
        // A length of 0 on a lone extent means the rest of the data.
        const uint64_t length = e.length == 0 && item.extents.size() == 1 ? end - start - from : e.length;
        // Every extent takes from the shared budget, views included. Example: a 1000-byte file
        // lets all items together gather 2000 bytes.
        if (length > end - start - from || length > *budget)
            return false;
        *budget -= length;
        const uint8_t* piece = b + start + from;
        if (item.extents.size() == 1) {
            data->bytes = piece;
            data->size = static_cast<size_t>(length);
            return true;
        }
        data->joined.insert(data->joined.end(), piece, piece + length);
    }
    data->bytes = data->joined.data();
    data->size = data->joined.size();
    return true;
}

void Note(IsoImageSizes* out, uint32_t width, uint32_t height)
{
    // Only the first too-large size is kept, and only while no problem is set. Its "too large"
    // then stops the item loop in CheckIsoImageSizes.
    if (out->tooLarge || !out->problem.empty() || PictureSizeFits(width, height))
        return;
    out->tooLarge = true;
    out->width = width;
    out->height = height;
    out->problem = "too large";
}

void Damaged(IsoImageSizes* out, const char* problem)
{
    if (out->problem.empty())
        out->problem = problem;
}

// The coded size an HEVC sequence parameter set gives (the NAL unit, its
// two-byte header first); false when it cannot be read.
bool HevcCodedSize(const uint8_t* nal, size_t size, uint32_t* width, uint32_t* height)
{
    // Without the bytes that keep start codes out of the payload; the size
    // lies in its first hundred bytes or so.
    std::vector<uint8_t> rbsp;
    // Removes the 03 that follows two zero bytes: 00 00 03 01 becomes 00 00 01. The copy starts
    // after the two-byte NAL header and stops at 256 bytes.
    unsigned zeros = 0;
    for (size_t i = 2; i < size && rbsp.size() < 256; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        rbsp.push_back(nal[i]);
        zeros = nal[i] == 0 ? zeros + 1 : 0;
    }
    BitReader r = {rbsp.data(), rbsp.size()};
    // Skips the parameter set ids, the sub-layer count and the nesting flag, then the general
    // profile and level.
    r.Bits(4);
    const uint32_t subLayers = r.Bits(3);
    r.Bits(1);
    r.Bits(88);  // the general profile
    r.Bits(8);   // the general level
    bool profile[8] = {}, level[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        profile[i] = r.Bits(1) != 0;
        level[i] = r.Bits(1) != 0;
    }
    // When there are sub-layers, 2 padding bits stand for each unused slot up to 8.
    if (subLayers > 0)
        for (uint32_t i = subLayers; i < 8; ++i)
            r.Bits(2);
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profile[i])
            r.Bits(88);
        if (level[i])
            r.Bits(8);
    }
    r.Ue();  // the parameter set's id
    // A chroma format of 3 is followed by a one-bit flag before the width and height.
    if (r.Ue() == 3)
        r.Bits(1);
    *width = r.Ue();
    *height = r.Ue();
    return !r.failed;
}

// Every sequence parameter set among length-prefixed NAL units; false when
// the lengths do not add up to the data.
bool WalkHevcNalUnits(const uint8_t* data, size_t size, size_t lengthSize, IsoImageSizes* out)
{
    if (size == 0)
        return false;
    // Each NAL unit is preceded by a big-endian length of lengthSize bytes.
    for (size_t at = 0; at < size;) {
        if (size - at < lengthSize)
            return false;
        uint64_t length = 0;
        for (size_t i = 0; i < lengthSize; ++i)
            length = length << 8 | data[at + i];
        at += lengthSize;
        if (length < 2 || length > size - at)
            return false;
        // The type sits in bits 1 to 6 of the first header byte. Example: 0x42 gives (0x42 >> 1) &
        // 0x3F = 33, a sequence parameter set.
        if (((data[at] >> 1) & 0x3F) == 33) {
            uint32_t w = 0, h = 0;
            if (!HevcCodedSize(data + at, static_cast<size_t>(length), &w, &h))
                return false;
            Note(out, w, h);
        }
        at += static_cast<size_t>(length);
    }
    return true;
}

// The parameter sets an hvcC property carries; the NAL length size in
// *lengthSize.
bool ReadHevcConfiguration(const uint8_t* b, const Box& hvcc, size_t* lengthSize, IsoImageSizes* out)
{
    Cursor c = {b, hvcc.start, hvcc.end};
    // The first 21 bytes of hvcC are fixed fields. The low 2 bits of the next byte plus 1 give 1,
    // 2 or 4; a length size of 3 is refused.
    c.Take(21);
    *lengthSize = size_t(c.Take(1) & 3) + 1;
    const uint64_t arrays = c.Take(1);
    if (c.failed || *lengthSize == 3)
        return false;
    for (uint64_t i = 0; i < arrays && !c.failed; ++i) {
        // Each array gives a NAL type in its low 6 bits, a unit count, and then units that each
        // carry a 2-byte length.
        const uint64_t type = c.Take(1) & 0x3F;
        const uint64_t units = c.Take(2);
        for (uint64_t k = 0; k < units && !c.failed; ++k) {
            const size_t length = static_cast<size_t>(c.Take(2));
            if (c.failed || length > c.end - c.at || length < 2)
                return false;
            if (type == 33) {
                uint32_t w = 0, h = 0;
                if (!HevcCodedSize(b + c.at, length, &w, &h))
                    return false;
                Note(out, w, h);
            }
            c.at += length;
        }
    }
    return !c.failed;
}

// The largest frame an AV1 sequence header allows.
bool Av1MaxFrame(const uint8_t* p, size_t size, uint32_t* width, uint32_t* height)
{
    BitReader r = {p, size};
    r.Bits(3);  // the profile
    r.Bits(1);  // still picture
    // A reduced header carries only a 5-bit level before the frame sizes.
    if (r.Bits(1)) {  // a reduced header
        r.Bits(5);
    } else {
        bool decoderModel = false;
        unsigned delayBits = 0;
        if (r.Bits(1)) {  // timing information
            r.Bits(32);
            r.Bits(32);
            // A variable-length number: count the zero bits, then read that many. 32 or more zeros
            // is not read further.
            if (r.Bits(1)) {
                unsigned zeros = 0;
                while (!r.failed && r.Bits(1) == 0)
                    ++zeros;
                if (zeros < 32)
                    r.Bits(zeros);
            }
            decoderModel = r.Bits(1) != 0;
            if (decoderModel) {
                delayBits = r.Bits(5) + 1;
                r.Bits(32);
                r.Bits(5);
                r.Bits(5);
            }
        }
        const bool displayDelay = r.Bits(1) != 0;
        // For each operating point: a 12-bit id and a 5-bit level, plus a tier bit above level 7,
        // then the optional decoder-model and display-delay fields.
        const uint32_t points = r.Bits(5) + 1;
        for (uint32_t i = 0; i < points && !r.failed; ++i) {
            r.Bits(12);
            if (r.Bits(5) > 7)
                r.Bits(1);
            if (decoderModel && r.Bits(1)) {
                r.Bits(delayBits);
                r.Bits(delayBits);
                r.Bits(1);
            }
            if (displayDelay && r.Bits(1))
                r.Bits(4);
        }
    }
    // Example: a width-bits field of 11 means 12 bits, and a stored value of 1919 gives a width of
    // 1920.
    const unsigned widthBits = r.Bits(4) + 1, heightBits = r.Bits(4) + 1;
    *width = r.Bits(widthBits) + 1;
    *height = r.Bits(heightBits) + 1;
    return !r.failed;
}

// Every sequence header among OBUs; false when they do not fit the data.
bool WalkAv1Obus(const uint8_t* data, size_t size, IsoImageSizes* out)
{
    for (size_t at = 0; at < size;) {
        const uint8_t header = data[at];
        // The top bit of an OBU header must be 0.
        if (header & 0x80)
            return false;
        const unsigned type = (header >> 3) & 15;
        // Bit 2 adds an extension byte. Bit 1 means a size in LEB128 follows, in up to 8 bytes;
        // without it, the OBU runs to the end of the data.
        size_t at2 = at + 1 + ((header >> 2) & 1);
        if (at2 > size)
            return false;
        uint64_t length = size - at2;
        if (header & 2) {
            length = 0;
            for (unsigned i = 0;; ++i) {
                if (i == 8 || at2 >= size)
                    return false;
                const uint8_t byte = data[at2++];
                // Seven bits per byte, the lowest first. Example: 0x80 0x01 gives 128.
                length |= uint64_t(byte & 0x7F) << (7 * i);
                if (!(byte & 0x80))
                    break;
            }
            if (length > size - at2)
                return false;
        }
        if (type == 1) {
            uint32_t w = 0, h = 0;
            if (!Av1MaxFrame(data + at2, static_cast<size_t>(length), &w, &h))
                return false;
            Note(out, w, h);
        }
        at = at2 + static_cast<size_t>(length);
    }
    return true;
}

// Gives the first associated property of that type. An index of 0, or one past the ipco list, is
// passed over.
const Box* PropertyOf(const Meta& meta, const Item& item, uint32_t type)
{
    for (uint32_t index : item.properties)
        if (index >= 1 && index <= meta.properties.size() && meta.properties[index - 1].type == type)
            return &meta.properties[index - 1];
    return nullptr;
}

void CheckItem(const uint8_t* b, size_t size, const Meta& meta, const Item& item, uint64_t* budget,
               IsoImageSizes* out)
{
    if (const Box* ispe = PropertyOf(meta, item, FourCc("ispe"))) {
        // ispe is a full box holding a 32-bit width and a 32-bit height; an ispe that is cut short
        // is ignored.
        Cursor c = {b, ispe->start, ispe->end};
        c.Take(4);
        const uint32_t w = static_cast<uint32_t>(c.Take(4)), h = static_cast<uint32_t>(c.Take(4));
        if (!c.failed)
            Note(out, w, h);
    }
    const bool grid = item.type == FourCc("grid"), overlay = item.type == FourCc("iovl");
    const bool hevc = item.type == FourCc("hvc1"), av1 = item.type == FourCc("av01");
    if (!grid && !overlay && !hevc && !av1)
        return;
    // An hvcC, when present, replaces this default of 4-byte NAL lengths.
    size_t lengthSize = 4;
    if (hevc) {
        const Box* hvcc = PropertyOf(meta, item, FourCc("hvcC"));
        if (hvcc && !ReadHevcConfiguration(b, *hvcc, &lengthSize, out))
            return Damaged(out, DAMAGED_DATA);
    }
    if (av1) {
        const Box* av1c = PropertyOf(meta, item, FourCc("av1C"));
        // av1C has 4 bytes of fixed fields, and any configuration OBUs follow them.
        if (av1c && av1c->end - av1c->start > 4 && !WalkAv1Obus(b + av1c->start + 4, av1c->end - av1c->start - 4, out))
            return Damaged(out, DAMAGED_DATA);
    }
    if (!item.located)
        return;
    ItemData data;
    if (!GatherItemData(b, size, meta, item, budget, &data))
        return Damaged(out, CUT_SHORT);
    // Grid and overlay items have no coded data of their own; their size is what their description
    // declares.
    if (grid || overlay) {
        // version, flags, then for a grid its rows and columns, for an
        // overlay its fill colour; then the output size, 16 or 32 bits.
        Cursor c = {data.bytes, 0, data.size};
        c.Take(1);
        const bool wide = (c.Take(1) & 1) != 0;
        // Example: a grid with flag bit 0 clear skips its 2 bytes of rows and columns, then reads
        // a 16-bit width and height.
        c.Take(grid ? 2 : 8);
        const uint32_t w = static_cast<uint32_t>(c.Take(wide ? 4 : 2)), h = static_cast<uint32_t>(c.Take(wide ? 4 : 2));
        if (c.failed)
            return Damaged(out, DAMAGED_BOXES);
        return Note(out, w, h);
    }
    if (hevc && !WalkHevcNalUnits(data.bytes, data.size, lengthSize, out))
        return Damaged(out, DAMAGED_DATA);
    if (av1 && (data.size == 0 || !WalkAv1Obus(data.bytes, data.size, out)))
        return Damaged(out, DAMAGED_DATA);
}

}  // namespace

IsoImageSizes CheckIsoImageSizes(const uint8_t* bytes, size_t size)
{
    IsoImageSizes out;
    Meta meta;
    bool found = false;
    Box box;
    // Only top-level boxes are walked. A box that does not fit stops the walk.
    for (size_t at = 0; at < size; at = box.end) {
        if (!ReadBox(bytes, at, size, &box)) {
            // A box that runs past the end before the meta box is found is
            // a file cut short; trailing bytes after it are the decoder's.
            if (!found)
                out.problem = CUT_SHORT;
            break;
        }
        // Only the first meta box is read; a later one is passed over.
        if (box.type == FourCc("meta") && !found) {
            found = true;
            if (box.end - box.start < 4 || !ReadMeta(bytes, box, &meta)) {
                out.problem = DAMAGED_BOXES;
                return out;
            }
        }
    }
    if (!out.problem.empty())
        return out;
    // One budget is shared by all items, at twice the file's size.
    uint64_t budget = 2 * uint64_t(size);
    // Items go in id order, and the first problem ends the check.
    for (const auto& item : meta.items) {
        CheckItem(bytes, size, meta, item.second, &budget, &out);
        if (!out.problem.empty())
            break;
    }
    return out;
}
