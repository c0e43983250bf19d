/*
 * Decodes a stored stream the plain way. Each symbol is read bit by bit down the code tree, and
 * the tree is then updated. A literal goes to the output and the ring. A copy symbol is followed
 * by a position whose upper 6 bits use the fixed prefix code, and the copy is replayed from the
 * ring.
 */
#include "literal_decoder.h"

#include <cstring>

#include "codec/code_tree.h"

namespace {

struct State {
    CodeTree tree;
    uint8_t ring[RING_SIZE];
    uint16_t bitBuffer;
    uint8_t bitCount;
    uint32_t remaining;
    const uint8_t* input;
};

void Refill(State* s)
{
    // New bytes go just below the bits already held. From empty, one byte fills bits 15..8 and a
    // second fills bits 7..0, leaving 16. Past the input's end, zero bytes are fed.
    while (s->bitCount <= 8) {
        unsigned byte = 0;
        if (s->remaining != 0) {
            byte = *s->input++;
            --s->remaining;
        }
        s->bitBuffer = static_cast<uint16_t>(s->bitBuffer | (byte << (8 - s->bitCount)));
        s->bitCount = static_cast<uint8_t>(s->bitCount + 8);
    }
}

__attribute__((noinline)) int ReadBit(State* s)
{
    Refill(s);
    int bit = s->bitBuffer >> 15;
    s->bitBuffer = static_cast<uint16_t>(s->bitBuffer << 1);
    --s->bitCount;
    return bit;
}

__attribute__((noinline)) int ReadBits8(State* s)
{
    Refill(s);
    int value = s->bitBuffer >> 8;
    s->bitBuffer = static_cast<uint16_t>(s->bitBuffer << 8);
    s->bitCount = static_cast<uint8_t>(s->bitCount - 8);
    return value;
}

// The update exactly as described: compare with the next node, and search
// upward one node at a time for the end of the run of equal weights.
__attribute__((noinline)) void Update(CodeTree* t, int symbol)
{
    if (t->freq[ROOT] == FREQ_LIMIT)
        RebuildTree(t);
    int c = t->parent[symbol + NODE_COUNT];
    do {
        uint16_t k = ++t->freq[c];
        if (k > t->freq[c + 1]) {
            int l = c + 1;
            // The 0xFFFF sentinels past the root stop this scan. l ends as the last node still
            // lighter than k.
            while (t->freq[l + 1] < k)
                ++l;
            t->freq[c] = t->freq[l];
            t->freq[l] = k;
            int i = t->child[c];
            t->parent[i] = static_cast<int16_t>(l);
            if (i < NODE_COUNT)
                t->parent[i + 1] = static_cast<int16_t>(l);
            int j = t->child[l];
            t->child[l] = static_cast<int16_t>(i);
            t->parent[j] = static_cast<int16_t>(c);
            if (j < NODE_COUNT)
                t->parent[j + 1] = static_cast<int16_t>(c);
            t->child[c] = static_cast<int16_t>(j);
            c = l;
        }
        c = t->parent[c];
    } while (c != 0);
}

int DecodeSymbol(State* s)
{
    int c = s->tree.child[ROOT];
    // c is the first node of a sibling pair, and the bit picks one of the two. That node's child
    // entry is either the next pair or, at NODE_COUNT and above, a leaf.
    while (c < NODE_COUNT)
        c = s->tree.child[c + ReadBit(s)];
    c -= NODE_COUNT;
    Update(&s->tree, c);
    return c;
}

int DecodePosition(State* s)
{
    int i = ReadBits8(s);
    int upper = kPositionTables.upper[i];
    int n = kPositionTables.length[i] - 2;
    // The first 8 bits hold the upper value's code and the start of the low 6 bits. length - 2
    // more bits complete them, so i & 63 is the last 6 bits read. For example, upper 0 has a 3-bit
    // code and needs one more bit.
    while (n--)
        i = (i << 1) + ReadBit(s);
    return (upper << 6) | (i & 63);
}

}  // namespace

std::vector<uint8_t> LiteralDecode(const uint8_t* stored, uint32_t storedSize, uint32_t unpackedSize)
{
    static State s;
    std::vector<uint8_t> out;
    out.reserve(unpackedSize + MAX_MATCH);
    s.bitBuffer = 0;
    s.bitCount = 0;
    s.remaining = storedSize;
    s.input = stored;
    InitCodeTree(&s.tree);
    std::memset(s.ring, ' ', RING_START);
    unsigned r = RING_START;
    while (out.size() < unpackedSize) {
        int c = DecodeSymbol(&s);
        if (c < LITERAL_COUNT) {
            out.push_back(static_cast<uint8_t>(c));
            s.ring[r++] = static_cast<uint8_t>(c);
            r &= RING_SIZE - 1;
        } else {
            // Copying byte by byte lets a source just behind r repeat bytes just written. Position
            // 0 with symbol 256 (length 3) writes the last byte three times.
            unsigned src = (r - DecodePosition(&s) - 1) & (RING_SIZE - 1);
            for (int k = 0; k < c - LENGTH_SYMBOL_OFFSET; ++k) {
                uint8_t b = s.ring[(src + k) & (RING_SIZE - 1)];
                out.push_back(b);
                s.ring[r++] = b;
                r &= RING_SIZE - 1;
            }
        }
    }
    return out;
}
