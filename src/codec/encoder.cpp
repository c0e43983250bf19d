#include "codec/encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "codec/code_tree.h"

namespace {

// Bits are written most significant first, as the decoder reads them.
struct BitWriter {
    std::vector<uint8_t>* out;
    uint64_t acc;
    int count;
};

void PutBits(BitWriter* w, uint64_t code, int length)
{
    w->acc = (w->acc << length) | code;
    w->count += length;
    while (w->count >= 8) {
        w->count -= 8;
        w->out->push_back(static_cast<uint8_t>(w->acc >> w->count));
    }
}

void FlushBits(BitWriter* w)
{
    if (w->count > 0)
        w->out->push_back(static_cast<uint8_t>(w->acc << (8 - w->count)));
    w->count = 0;
}

// The emitter mirrors the decoder: same tree, updated after every symbol.
struct Emitter {
    CodeTree tree;
    BitWriter bits;
};

void EmitSymbol(Emitter* e, int symbol)
{
    // A node's bit is its parity: children are always nodes 2k and 2k + 1.
    uint64_t code = 0;
    int length = 0;
    int k = e->tree.parent[symbol + NODE_COUNT];
    do {
        code |= static_cast<uint64_t>(k & 1) << length;
        ++length;
        k = e->tree.parent[k];
    } while (k != ROOT);
    PutBits(&e->bits, code, length);
    UpdateModel(&e->tree, symbol);
}

void EmitCopy(Emitter* e, int length, int distance)
{
    EmitSymbol(e, LENGTH_SYMBOL_OFFSET + length);
    int p = distance - 1;
    int upper = p >> 6;
    int n = kPositionTables.codeLength[upper];
    PutBits(&e->bits, kPositionTables.code[upper] >> (8 - n), n);
    PutBits(&e->bits, static_cast<uint64_t>(p & 63), 6);
}

// The text the decoder sees: RING_START blanks, then the data. Copies may
// reach back into the blanks, never into the untouched ring slots.
struct Window {
    std::vector<uint8_t> text;
    size_t start;  // index of the first data byte
    size_t end;
};

enum { HASH_BITS = 15, SMALLEST_HEAD_BITS = 10, CHAIN_SIZE = 1 << 13 };

// Chains of earlier positions by the hash of their first 3 bytes. A small
// file gets a head table no larger than it needs: several hashes then share
// a chain, and the walk passes over the positions of the other hashes
// without counting them, so it meets exactly the candidates, in the order,
// that a full table would give it.
struct MatchFinder {
    const Window* w;
    std::unique_ptr<int32_t[]> head;  // by hash >> headShift
    std::unique_ptr<int32_t[]> prev;  // indexed by position mod CHAIN_SIZE
    int headShift;
    size_t inserted;                  // positions below this are in the chains
    int maxChain;
};

inline uint32_t Hash3(const uint8_t* p)
{
    uint32_t v = (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    return (v * 2654435761u) >> (32 - HASH_BITS);
}

void InsertUpTo(MatchFinder* f, size_t position)
{
    const uint8_t* t = f->w->text.data();
    size_t limit = f->w->end >= 2 ? f->w->end - 2 : 0;
    for (; f->inserted < position && f->inserted < limit; ++f->inserted) {
        uint32_t h = Hash3(t + f->inserted) >> f->headShift;
        f->prev[f->inserted & (CHAIN_SIZE - 1)] = f->head[h];
        f->head[h] = static_cast<int32_t>(f->inserted);
    }
}

struct Match {
    int length;
    int distance;
};

inline int MatchLength(const uint8_t* a, const uint8_t* b, int limit)
{
    int n = 0;
    while (n < limit && a[n] == b[n])
        ++n;
    return n;
}

// Walks the chain at pos from the nearest candidate outward. For every
// length reached, the first (nearest, cheapest) candidate is reported.
template <typename OnLonger>
void FindMatches(MatchFinder* f, size_t pos, OnLonger onLonger)
{
    InsertUpTo(f, pos);
    const uint8_t* t = f->w->text.data();
    int limit = static_cast<int>(std::min<size_t>(MAX_MATCH, f->w->end - pos));
    if (limit < MIN_MATCH)
        return;
    int best = MIN_MATCH - 1;
    const uint32_t hash = Hash3(t + pos);
    int32_t cand = f->head[hash >> f->headShift];
    for (int steps = 0; cand >= 0 && steps < f->maxChain;) {
        size_t distance = pos - static_cast<size_t>(cand);
        if (distance > RING_SIZE)
            break;
        int32_t next = f->prev[cand & (CHAIN_SIZE - 1)];
        if (f->headShift != 0 && Hash3(t + cand) != hash) {
            if (next >= cand)
                break;
            cand = next;
            continue;
        }
        ++steps;
        // Every text index below pos is a ring slot the decoder has filled
        // (the blanks, or output), so any candidate within reach is valid.
        if (t[cand + best] == t[pos + best]) {
            int n = MatchLength(t + cand, t + pos, limit);
            if (n > best) {
                onLonger(n, static_cast<int>(distance), best);
                best = n;
                if (n == limit)
                    break;
            }
        }
        if (next >= cand)
            break;
        cand = next;
    }
}

Match LongestMatch(MatchFinder* f, size_t pos)
{
    Match m = {0, 0};
    FindMatches(f, pos, [&](int length, int distance, int) {
        m.length = length;
        m.distance = distance;
    });
    return m;
}

void InitFinder(MatchFinder* f, const Window* w, int maxChain)
{
    f->w = w;
    int headBits = SMALLEST_HEAD_BITS;
    while (headBits < HASH_BITS && (size_t(1) << headBits) < w->end - w->start + 64)
        ++headBits;
    f->headShift = HASH_BITS - headBits;
    // Every entry starts as -1 (no position). memset rather than an element
    // loop: the fuzz build instruments every step of such a loop.
    f->head.reset(new int32_t[size_t(1) << headBits]);
    f->prev.reset(new int32_t[CHAIN_SIZE]);
    std::memset(f->head.get(), 0xFF, (size_t(1) << headBits) * sizeof(int32_t));
    std::memset(f->prev.get(), 0xFF, CHAIN_SIZE * sizeof(int32_t));
    // The blanks before the data are ring contents too; a run of them only
    // needs the nearest few in the chains.
    f->inserted = w->start >= 64 ? w->start - 64 : 0;
    f->maxChain = maxChain;
}

Window MakeWindow(const uint8_t* data, size_t size)
{
    Window w;
    w.text.assign(RING_START + size + MAX_MATCH, 0);  // slack for MatchLength reads
    std::memset(w.text.data(), ' ', RING_START);
    if (size != 0)
        std::memcpy(w.text.data() + RING_START, data, size);
    w.start = RING_START;
    w.end = RING_START + size;
    return w;
}

using Step = ParseStep;

// Reports progress through one pass at most every TICK_BYTES positions.
enum : size_t { TICK_BYTES = 1 << 18 };

struct Ticker {
    const EncodeProgress* progress;  // nullptr: nobody asks
    uint64_t before;                 // units of the passes already done
    uint64_t total;
    uint64_t weight;                 // units per position of this pass
    size_t next;
};

inline void Tick(Ticker* t, size_t done)
{
    if (t->progress == nullptr || done < t->next)
        return;
    t->progress->advance(t->progress->context, t->before + done * t->weight, t->total);
    t->next = done + TICK_BYTES;
}

// Ends a pass over n positions; the next one weighs weight units each.
void NextPass(Ticker* t, size_t n, uint64_t weight)
{
    t->before += n * t->weight;
    t->weight = weight;
    t->next = 0;
    if (t->progress != nullptr)
        t->progress->advance(t->progress->context, t->before, t->total);
}

std::vector<Step> ParseGreedyOrLazy(const Window& w, bool lazy, int maxChain, Ticker* ticker)
{
    MatchFinder f;
    InitFinder(&f, &w, maxChain);
    std::vector<Step> steps;
    size_t pos = w.start;
    Match pending = {0, 0};
    bool havePending = false;
    while (pos < w.end) {
        Tick(ticker, pos - w.start);
        Match m = havePending ? pending : LongestMatch(&f, pos);
        havePending = false;
        if (m.length >= MIN_MATCH && lazy && m.length < MAX_MATCH && pos + 1 < w.end) {
            Match next = LongestMatch(&f, pos + 1);
            // Defer only for a clearly better copy: one byte longer is not
            // worth a literal when its position code costs more.
            if (next.length > m.length + 1 ||
                (next.length == m.length + 1 && (next.distance - 1) >> 6 <= (m.distance - 1) >> 6)) {
                steps.push_back({1, 0});
                ++pos;
                pending = next;
                havePending = true;
                continue;
            }
        }
        if (m.length >= MIN_MATCH) {
            steps.push_back({static_cast<uint16_t>(m.length), static_cast<uint16_t>(m.distance)});
            pos += m.length;
        } else {
            steps.push_back({1, 0});
            ++pos;
        }
    }
    return steps;
}

// Prices in 1/16 bit from the symbol statistics of an earlier parse.
struct Prices {
    uint32_t symbol[SYMBOL_COUNT];
    uint32_t position[64];
};

Prices PricesFromParse(const Window& w, const std::vector<Step>& steps)
{
    std::vector<double> count(SYMBOL_COUNT, 0.5);
    size_t pos = w.start;
    double total = 0.5 * SYMBOL_COUNT;
    for (const Step& s : steps) {
        int symbol = s.length == 1 ? w.text[pos] : LENGTH_SYMBOL_OFFSET + s.length;
        count[symbol] += 1;
        total += 1;
        pos += s.length;
    }
    Prices p;
    for (int s = 0; s < SYMBOL_COUNT; ++s)
        p.symbol[s] = static_cast<uint32_t>(16.0 * std::log2(total / count[s]) + 0.5);
    for (int u = 0; u < 64; ++u)
        p.position[u] = 16u * (kPositionTables.codeLength[u] + 6u);
    return p;
}

std::vector<Step> ParsePriced(const Window& w, const Prices& prices, int maxChain, Ticker* ticker)
{
    MatchFinder f;
    InitFinder(&f, &w, maxChain);
    size_t n = w.end - w.start;
    const uint32_t kInfinite = 0xFFFFFFFFu;
    std::vector<uint32_t> cost(n + 1, kInfinite);
    std::vector<Step> via(n + 1, Step{0, 0});
    cost[0] = 0;
    for (size_t i = 0; i < n; ++i) {
        Tick(ticker, i);
        uint32_t here = cost[i];
        uint32_t lit = here + prices.symbol[w.text[w.start + i]];
        if (lit < cost[i + 1]) {
            cost[i + 1] = lit;
            via[i + 1] = {1, 0};
        }
        FindMatches(&f, w.start + i, [&](int length, int distance, int previousBest) {
            uint32_t positionPrice = prices.position[(distance - 1) >> 6];
            for (int len = std::max(previousBest + 1, static_cast<int>(MIN_MATCH)); len <= length; ++len) {
                uint32_t c = here + prices.symbol[LENGTH_SYMBOL_OFFSET + len] + positionPrice;
                if (c < cost[i + len]) {
                    cost[i + len] = c;
                    via[i + len] = {static_cast<uint16_t>(len), static_cast<uint16_t>(distance)};
                }
            }
        });
    }
    std::vector<Step> steps;
    for (size_t i = n; i > 0; i -= via[i].length)
        steps.push_back(via[i]);
    std::reverse(steps.begin(), steps.end());
    return steps;
}

std::vector<uint8_t> Emit(const Window& w, const std::vector<Step>& steps)
{
    std::vector<uint8_t> out;
    Emitter e;
    InitCodeTree(&e.tree);
    e.bits = {&out, 0, 0};
    size_t pos = w.start;
    for (const Step& s : steps) {
        if (s.length == 1)
            EmitSymbol(&e, w.text[pos]);
        else
            EmitCopy(&e, s.length, s.distance);
        pos += s.length;
    }
    FlushBits(&e.bits);
    return out;
}

// A parse and the stream it codes to.
struct CodedParse {
    std::vector<Step> steps;
    std::vector<uint8_t> bytes;
};

CodedParse Code(const Window& w, std::vector<Step> steps)
{
    CodedParse coded;
    coded.bytes = Emit(w, steps);
    coded.steps = std::move(steps);
    return coded;
}

enum { NORMAL_CHAIN = 128 };

bool SameParse(const std::vector<Step>& a, const std::vector<Step>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Step& x, const Step& y) {
        return x.length == y.length && x.distance == y.distance;
    });
}

// Lazy and greedy parses over the same chains, whichever codes smaller: a
// deferred copy pays on text, but on code-like bytes the literal it costs
// outweighs the longer copy it wins.
CodedParse SmallerOfLazyAndGreedy(const Window& w, size_t size, Ticker* ticker)
{
    CodedParse lazy = Code(w, ParseGreedyOrLazy(w, true, NORMAL_CHAIN, ticker));
    NextPass(ticker, size, 1);
    std::vector<Step> greedySteps = ParseGreedyOrLazy(w, false, NORMAL_CHAIN, ticker);
    // Often nothing was worth deferring (random or already packed bytes).
    if (SameParse(greedySteps, lazy.steps))
        return lazy;
    CodedParse greedy = Code(w, std::move(greedySteps));
    return greedy.bytes.size() < lazy.bytes.size() ? greedy : lazy;
}

}  // namespace

std::vector<uint8_t> EncodePackedFile(const uint8_t* data, size_t size, EncodeLevel level,
                                      const EncodeProgress* progress)
{
    if (size == 0)
        return {};
    Window w = MakeWindow(data, size);
    // Normal parses twice (lazy, then greedy); the priced parses of the best
    // level take about three times as long as one of those.
    uint64_t units = level == ENCODE_BEST ? 2 + 3 + 3 : level == ENCODE_NORMAL ? 2 : 1;
    Ticker ticker = {progress, 0, units * size, 1, 0};
    switch (level) {
    case ENCODE_FAST:
        return Emit(w, ParseGreedyOrLazy(w, false, 8, &ticker));
    case ENCODE_NORMAL:
        return SmallerOfLazyAndGreedy(w, size, &ticker).bytes;
    case ENCODE_BEST: {
        // Price a parse of every candidate length with the statistics of the
        // normal level's parse, and keep whichever codes smaller.
        CodedParse normal = SmallerOfLazyAndGreedy(w, size, &ticker);
        NextPass(&ticker, size, 3);
        std::vector<uint8_t> best = normal.bytes;
        std::vector<Step> parse = ParsePriced(w, PricesFromParse(w, normal.steps), 48, &ticker);
        NextPass(&ticker, size, 3);
        std::vector<uint8_t> priced = Emit(w, parse);
        if (priced.size() < best.size())
            best.swap(priced);
        // A second round priced with the first round's own statistics.
        priced = Emit(w, ParsePriced(w, PricesFromParse(w, parse), 48, &ticker));
        return priced.size() < best.size() ? priced : best;
    }
    }
    return {};
}

std::vector<uint8_t> EncodeParse(const uint8_t* data, size_t size, const std::vector<ParseStep>& steps)
{
    return Emit(MakeWindow(data, size), steps);
}

std::vector<uint8_t> EncodeLiterals(const uint8_t* data, size_t size)
{
    return EncodeParse(data, size, std::vector<ParseStep>(size, ParseStep{1, 0}));
}
