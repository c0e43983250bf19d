#include "codec/encoder.h"

#include <algorithm>
#include <cstring>

#include "codec/code_tree.h"

namespace {

// Bits are written most significant first, as the decoder reads them; the
// bits of an unfinished byte wait in acc.
struct BitWriter {
    uint8_t* at;
    uint64_t acc;
    int count;
};

inline void PutBits(BitWriter* w, uint32_t code, int length)
{
    w->acc = (w->acc << length) | code;
    w->count += length;
    while (w->count >= 8) {
        w->count -= 8;
        *w->at++ = static_cast<uint8_t>(w->acc >> w->count);
    }
}

// The emitter mirrors the decoder: same tree, updated after every symbol.
inline void EmitSymbol(CodeTree* tree, BitWriter* bits, int symbol)
{
    // A node's bit is its parity: children are always nodes 2k and 2k + 1.
    uint32_t code = 0;
    int length = 0;
    int k = tree->parent[symbol + NODE_COUNT];
    do {
        code |= static_cast<uint32_t>(k & 1) << length;
        ++length;
        k = tree->parent[k];
    } while (k != ROOT);
    PutBits(bits, code, length);
    UpdateModel(tree, symbol);
}

inline void EmitStep(CodeTree* tree, BitWriter* bits, const uint8_t* at, ParseStep step)
{
    if (step.length == 1) {
        EmitSymbol(tree, bits, *at);
        return;
    }
    EmitSymbol(tree, bits, LENGTH_SYMBOL_OFFSET + step.length);
    int p = step.distance - 1;
    int upper = p >> 6;
    int n = kPositionTables.codeLength[upper];
    PutBits(bits, kPositionTables.code[upper] >> (8 - n), n);
    PutBits(bits, static_cast<uint32_t>(p & 63), 6);
}

// A symbol's code is at most 23 bits (weights stay below 2^16, and a leaf
// that deep needs Fibonacci-many above it) and a copy's position 14 more,
// so four bytes of stream per byte of input is always room enough.
enum { kStreamBytesPerInputByte = 4 };

enum {
    HASH_BITS = 15,
    // Chains are indexed by position modulo twice the ring: a link is only
    // followed while its position is within the ring's reach, long before
    // a newer position takes its slot.
    CHAIN_SIZE = 2 * RING_SIZE,
    // The most parsed at once: copies end inside a stretch, and the lazy
    // and best levels price one by the code tree as the one before left it
    // (shorter stretches follow the tree more closely).
    PARSE_BLOCK = 32768,
    // Input held beyond the ring's worth of bytes already coded.
    INPUT_BLOCK = 1 << 16,
    TEXT_SIZE = RING_SIZE + INPUT_BLOCK,
};

struct Match {
    int length;
    int distance;
};

// Code lengths in bits under the tree as it stands.
struct Prices {
    uint32_t symbol[SYMBOL_COUNT];
    uint32_t position[64];  // by the upper 6 bits of distance - 1, the 6 lower bits included
};

}  // namespace

// The text the decoder sees is RING_START blanks, then the file: absolute
// position p is the ring's index p mod 4096. text holds the positions from
// base on: the ring's worth before the next one to code, then input not yet
// coded.
struct EncoderState {
    EncodeLevel level;
    int maxChain;
    uint32_t stretch;   // bytes parsed at once
    uint8_t text[TEXT_SIZE];
    uint32_t base;      // absolute position of text[0]
    uint32_t filled;    // bytes held in text
    uint32_t next;      // absolute position of the next byte to code
    uint32_t head[1 << HASH_BITS];  // by hash: latest position + 1, 0 for none
    uint32_t prev[CHAIN_SIZE];      // by position mod CHAIN_SIZE: the one before + 1
    uint32_t son[2 * CHAIN_SIZE];   // best level: the two subtrees of each position's node
    uint32_t inserted;  // positions below this are in the chains (or the tree)
    uint32_t end;       // absolute position after the last byte held
    CodeTree tree;
    uint64_t acc;       // bits not yet written, as BitWriter keeps them
    int count;
    Prices prices;
    uint32_t cost[PARSE_BLOCK + 1];
    ParseStep via[PARSE_BLOCK + 1];
    ParseStep steps[PARSE_BLOCK];
    uint8_t stream[kStreamBytesPerInputByte * PARSE_BLOCK];
};

namespace {

inline const uint8_t* At(const EncoderState* e, uint32_t position)
{
    return e->text + (position - e->base);
}

inline uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

// Chains every position below `position` whose three bytes end before end.
inline void InsertUpTo(EncoderState* e, uint32_t position, uint32_t end)
{
    for (; e->inserted < position && e->inserted + 2 < end; ++e->inserted) {
        uint32_t h = Hash3(At(e, e->inserted));
        e->prev[e->inserted & (CHAIN_SIZE - 1)] = e->head[h];
        e->head[h] = e->inserted + 1;
    }
}

inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit)
{
    int n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Walks the chain at pos from the nearest candidate outward; copies end
// before end. For every length reached, the first (nearest, cheapest)
// candidate is reported.
template <typename OnLonger>
inline void FindMatches(EncoderState* e, uint32_t pos, uint32_t end, OnLonger onLonger)
{
    InsertUpTo(e, pos, end);
    int limit = static_cast<int>(std::min<uint32_t>(MAX_MATCH, end - pos));
    if (limit < MIN_MATCH)
        return;
    const uint8_t* here = At(e, pos);
    int best = MIN_MATCH - 1;
    uint32_t link = e->head[Hash3(here)];
    for (int steps = 0; link != 0 && steps < e->maxChain; ++steps) {
        uint32_t cand = link - 1;
        uint32_t distance = pos - cand;
        if (distance > RING_SIZE)
            break;
        // Every position below pos is a ring slot the decoder has filled
        // (the blanks, or output), so any candidate within reach is valid.
        const uint8_t* there = At(e, cand);
        if (there[best] == here[best]) {
            int n = MatchLength(there, here, limit);
            if (n > best) {
                onLonger(n, static_cast<int>(distance), best);
                best = n;
                if (n == limit)
                    break;
            }
        }
        link = e->prev[cand & (CHAIN_SIZE - 1)];
        if (link > cand)  // never newer than the candidate it follows
            break;
    }
}

inline Match LongestMatch(EncoderState* e, uint32_t pos, uint32_t end)
{
    Match m = {0, 0};
    FindMatches(e, pos, end, [&](int length, int distance, int) {
        m.length = length;
        m.distance = distance;
    });
    return m;
}

// The best level's finder: a binary tree per hash of the first three
// bytes, each node a position, ordered by the 30 bytes that follow it and
// rooted at the newest. One walk down from the root meets the candidates
// that share the longest prefixes with the new position (every longer
// copy, nearest first, in a few steps where a chain would visit every
// occurrence of a frequent prefix), and puts the new position at the root.
// The order needs the same 30 bytes behind every position (fewer only at
// the end of the file), so a stretch is coded only with 30 bytes held
// beyond it.
template <typename OnLonger>
inline void TreeStep(EncoderState* e, uint32_t pos, OnLonger onLonger)
{
    int limit = static_cast<int>(std::min<uint32_t>(MAX_MATCH, e->end - pos));
    if (limit < MIN_MATCH)
        return;
    const uint8_t* here = At(e, pos);
    uint32_t h = Hash3(here);
    uint32_t link = e->head[h];
    e->head[h] = pos + 1;
    uint32_t* smaller = &e->son[(pos & (CHAIN_SIZE - 1)) << 1];
    uint32_t* larger = smaller + 1;
    int smallerLength = 0, largerLength = 0, best = MIN_MATCH - 1;
    for (int depth = e->maxChain;; --depth) {
        uint32_t cand = link - 1;
        if (link == 0 || depth == 0 || pos - cand > RING_SIZE) {
            *smaller = *larger = 0;
            return;
        }
        uint32_t* pair = &e->son[(cand & (CHAIN_SIZE - 1)) << 1];
        const uint8_t* there = At(e, cand);
        // Every node below here shares this many bytes with the position.
        int n = std::min(smallerLength, largerLength);
        while (n < limit && there[n] == here[n])
            ++n;
        if (n > best) {
            onLonger(n, static_cast<int>(pos - cand), best);
            best = n;
        }
        if (n == limit) {
            // The same 30 bytes: the new position takes the node's place.
            *smaller = pair[0];
            *larger = pair[1];
            return;
        }
        if (there[n] < here[n]) {
            *smaller = link;
            smaller = pair + 1;
            link = *smaller;
            smallerLength = n;
        } else {
            *larger = link;
            larger = pair;
            link = *larger;
            largerLength = n;
        }
    }
}

// Puts the positions before pos into the tree.
inline void TreeInsertUpTo(EncoderState* e, uint32_t pos)
{
    for (; e->inserted < pos; ++e->inserted)
        TreeStep(e, e->inserted, [](int, int, int) {});
}

// The depth of every leaf is its code's length. A parent's number is
// always above its children's, so one pass from the root down finds them.
void PriceByTree(const CodeTree* tree, Prices* prices)
{
    uint8_t depth[NODE_COUNT];
    depth[ROOT] = 0;
    for (int n = ROOT; n >= 0; --n) {
        int c = tree->child[n];
        if (c >= NODE_COUNT) {
            prices->symbol[c - NODE_COUNT] = depth[n];
        } else {
            depth[c] = static_cast<uint8_t>(depth[n] + 1);
            depth[c + 1] = static_cast<uint8_t>(depth[n] + 1);
        }
    }
    for (int u = 0; u < 64; ++u)
        prices->position[u] = kPositionTables.codeLength[u] + 6u;
}

inline uint32_t CopyPrice(const Prices& p, int length, int distance)
{
    return p.symbol[LENGTH_SYMBOL_OFFSET + length] + p.position[(distance - 1) >> 6];
}

// Greedy, or lazy: a copy is put off by a literal when the copy found one
// byte on is longer and, by the tree's prices, cheaper per byte it covers.
size_t ParseGreedyOrLazy(EncoderState* e, uint32_t start, uint32_t end, bool lazy)
{
    size_t n = 0;
    uint32_t pos = start;
    Match pending = {0, 0};
    bool havePending = false;
    while (pos < end) {
        Match m = havePending ? pending : LongestMatch(e, pos, end);
        havePending = false;
        if (lazy && m.length >= MIN_MATCH && m.length < MAX_MATCH && pos + 1 < end) {
            Match later = LongestMatch(e, pos + 1, end);
            if (later.length > m.length) {
                uint64_t now = CopyPrice(e->prices, m.length, m.distance);
                uint64_t deferred = e->prices.symbol[*At(e, pos)] + CopyPrice(e->prices, later.length, later.distance);
                if (deferred * static_cast<uint64_t>(m.length) < now * static_cast<uint64_t>(later.length + 1)) {
                    e->steps[n++] = {1, 0};
                    ++pos;
                    pending = later;
                    havePending = true;
                    continue;
                }
            }
        }
        if (m.length >= MIN_MATCH) {
            e->steps[n++] = {static_cast<uint16_t>(m.length), static_cast<uint16_t>(m.distance)};
            pos += m.length;
        } else {
            e->steps[n++] = {1, 0};
            ++pos;
        }
    }
    return n;
}

// The cheapest parse of the stretch under the tree's prices: every
// position is reached by a literal or by a copy of any length the tree
// offers.
size_t ParsePriced(EncoderState* e, uint32_t start, uint32_t end)
{
    const uint32_t n = end - start;
    uint32_t* cost = e->cost;
    ParseStep* via = e->via;
    const Prices& prices = e->prices;
    cost[0] = 0;
    std::fill(cost + 1, cost + n + 1, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < n;) {
        const uint32_t here = cost[i];
        uint32_t lit = here + prices.symbol[*At(e, start + i)];
        if (lit < cost[i + 1]) {
            cost[i + 1] = lit;
            via[i + 1] = {1, 0};
        }
        // Copies found may run past the stretch; they are cut at its end.
        const uint32_t pos = start + i;
        const int room = static_cast<int>(std::min<uint32_t>(MAX_MATCH, end - pos));
        int longest = 0;
        TreeInsertUpTo(e, pos);
        TreeStep(e, pos, [&](int length, int distance, int previousBest) {
            length = std::min(length, room);
            uint32_t c = here + prices.position[(distance - 1) >> 6];
            for (int len = previousBest + 1; len <= length; ++len) {
                uint32_t total = c + prices.symbol[LENGTH_SYMBOL_OFFSET + len];
                if (total < cost[i + len]) {
                    cost[i + len] = total;
                    via[i + len] = {static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
                }
            }
            longest = std::max(longest, length);
        });
        e->inserted = std::max(e->inserted, pos + 1);
        // A copy as long as copies go is taken as it is: the positions it
        // covers are neither searched nor put in the tree (on a long run,
        // every one of them would find the same copy).
        if (longest == MAX_MATCH) {
            i += MAX_MATCH;
            e->inserted = start + i;
        } else {
            i += 1;
        }
    }
    // The steps back from the end, then turned around.
    size_t count = 0;
    for (uint32_t i = n; i > 0; i -= via[i].length)
        e->steps[count++] = via[i];
    std::reverse(e->steps, e->steps + count);
    return count;
}

// Parses and codes the stretch [start, end), appending its whole bytes.
void CodeStretch(EncoderState* e, uint32_t start, uint32_t end, std::vector<uint8_t>* out)
{
    size_t count;
    if (e->level == ENCODE_FAST) {
        count = ParseGreedyOrLazy(e, start, end, false);
    } else {
        PriceByTree(&e->tree, &e->prices);
        count = e->level == ENCODE_NORMAL ? ParseGreedyOrLazy(e, start, end, true) : ParsePriced(e, start, end);
    }
    BitWriter bits = {e->stream, e->acc, e->count};
    uint32_t pos = start;
    for (size_t i = 0; i < count; ++i) {
        EmitStep(&e->tree, &bits, At(e, pos), e->steps[i]);
        pos += e->steps[i].length;
    }
    out->insert(out->end(), e->stream, bits.at);
    e->acc = bits.acc;
    e->count = bits.count;
    e->next = end;
}

// Codes every whole stretch held, then lets go of what the ring no longer
// reaches.
void CodeWholeStretches(EncoderState* e, std::vector<uint8_t>* out)
{
    e->end = e->base + e->filled;
    while (e->end - e->next >= e->stretch + MAX_MATCH)
        CodeStretch(e, e->next, e->next + e->stretch, out);
    if (e->next >= e->base + RING_SIZE) {
        uint32_t drop = e->next - RING_SIZE - e->base;
        std::memmove(e->text, e->text + drop, e->filled - drop);
        e->filled -= drop;
        e->base += drop;
    }
}

}  // namespace

PackedFileEncoder::PackedFileEncoder() = default;
PackedFileEncoder::~PackedFileEncoder() = default;

void StartEncoding(PackedFileEncoder* encoder, EncodeLevel level)
{
    if (!encoder->state)
        encoder->state.reset(new EncoderState());
    EncoderState* e = encoder->state.get();
    e->level = level;
    // Chain steps (fast, normal) or tree depth (best), and stretch sizes,
    // as measured on the benchmark's corpus: past these, time grows much
    // faster than the stream shrinks.
    e->maxChain = level == ENCODE_FAST ? 8 : level == ENCODE_NORMAL ? 64 : 16;
    e->stretch = level == ENCODE_FAST ? 32768 : level == ENCODE_NORMAL ? 16384 : 8192;
    std::memset(e->text, ' ', RING_START);
    e->base = 0;
    e->filled = RING_START;
    e->next = RING_START;
    e->end = RING_START;
    // Every entry starts empty. memset rather than an element loop: the
    // fuzz build instruments every step of such a loop.
    std::memset(e->head, 0, sizeof e->head);
    std::memset(e->prev, 0, sizeof e->prev);
    std::memset(e->son, 0, sizeof e->son);
    // The blanks before the data are ring contents too; a run of them only
    // needs the nearest few in the chains.
    e->inserted = RING_START - 64;
    InitCodeTree(&e->tree);
    e->acc = 0;
    e->count = 0;
}

void EncodeMore(PackedFileEncoder* encoder, const uint8_t* data, size_t size, std::vector<uint8_t>* out)
{
    EncoderState* e = encoder->state.get();
    while (size > 0) {
        size_t take = std::min<size_t>(TEXT_SIZE - e->filled, size);
        std::memcpy(e->text + e->filled, data, take);
        e->filled += static_cast<uint32_t>(take);
        data += take;
        size -= take;
        CodeWholeStretches(e, out);
    }
}

void FinishEncoding(PackedFileEncoder* encoder, std::vector<uint8_t>* out)
{
    EncoderState* e = encoder->state.get();
    CodeWholeStretches(e, out);
    while (e->end > e->next)
        CodeStretch(e, e->next, std::min(e->end, e->next + e->stretch), out);
    if (e->count > 0)
        out->push_back(static_cast<uint8_t>(e->acc << (8 - e->count)));
    e->count = 0;
}

std::vector<uint8_t> EncodePackedFile(const uint8_t* data, size_t size, EncodeLevel level,
                                      const EncodeProgress* progress)
{
    std::vector<uint8_t> out;
    if (size == 0)
        return out;
    out.reserve(size + size / 8);
    PackedFileEncoder encoder;
    StartEncoding(&encoder, level);
    for (size_t done = 0; done < size;) {
        size_t n = std::min<size_t>(INPUT_BLOCK, size - done);
        EncodeMore(&encoder, data + done, n, &out);
        done += n;
        if (progress != nullptr)
            progress->advance(progress->context, done, size);
    }
    FinishEncoding(&encoder, &out);
    return out;
}

std::vector<uint8_t> EncodeParse(const uint8_t* data, size_t size, const std::vector<ParseStep>& steps)
{
    std::vector<uint8_t> text(RING_START + size, ' ');
    if (size != 0)
        std::memcpy(text.data() + RING_START, data, size);
    CodeTree tree;
    InitCodeTree(&tree);
    std::vector<uint8_t> out;
    uint8_t buffer[4096];
    BitWriter bits = {buffer, 0, 0};
    size_t pos = RING_START;
    for (const ParseStep& s : steps) {
        EmitStep(&tree, &bits, text.data() + pos, s);
        pos += s.length;
        if (bits.at > buffer + sizeof buffer - 16) {
            out.insert(out.end(), buffer, bits.at);
            bits.at = buffer;
        }
    }
    if (bits.count > 0)
        *bits.at++ = static_cast<uint8_t>(bits.acc << (8 - bits.count));
    out.insert(out.end(), buffer, bits.at);
    return out;
}

std::vector<uint8_t> EncodeLiterals(const uint8_t* data, size_t size)
{
    return EncodeParse(data, size, std::vector<ParseStep>(size, ParseStep{1, 0}));
}
