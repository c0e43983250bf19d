#include "decode/code_tree.h"

#include <cstring>

#include "decode/weight_run.h"

void InitCodeTree(CodeTree* tree)
{
    for (int s = 0; s < SYMBOL_COUNT; ++s) {
        tree->freq[s] = 1;
        tree->child[s] = static_cast<int16_t>(s + NODE_COUNT);
        tree->parent[s + NODE_COUNT] = static_cast<int16_t>(s);
    }
    for (int j = SYMBOL_COUNT, i = 0; j < NODE_COUNT; ++j, i += 2) {
        tree->freq[j] = static_cast<uint16_t>(tree->freq[i] + tree->freq[i + 1]);
        tree->child[j] = static_cast<int16_t>(i);
        tree->parent[i] = tree->parent[i + 1] = static_cast<int16_t>(j);
    }
    for (int n = NODE_COUNT; n < NODE_COUNT + 8; ++n)
        tree->freq[n] = 0xFFFF;
    tree->parent[ROOT] = 0;
}

void RebuildTree(CodeTree* tree)
{
    uint16_t* freq = tree->freq;
    int16_t* child = tree->child;
    int j = 0;
    for (int i = 0; i < NODE_COUNT; ++i) {
        if (child[i] >= NODE_COUNT) {
            freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
            child[j] = child[i];
            ++j;
        }
    }
    for (int i = 0, n = SYMBOL_COUNT; n < NODE_COUNT; i += 2, ++n) {
        unsigned f = static_cast<unsigned>(freq[i]) + freq[i + 1];
        int k = n - 1;
        while (f < freq[k])
            --k;
        ++k;
        std::memmove(freq + k + 1, freq + k, (n - k) * sizeof freq[0]);
        std::memmove(child + k + 1, child + k, (n - k) * sizeof child[0]);
        freq[k] = static_cast<uint16_t>(f);
        child[k] = static_cast<int16_t>(i);
    }
    for (int i = 0; i < NODE_COUNT; ++i) {
        int k = child[i];
        if (k >= NODE_COUNT)
            tree->parent[k] = static_cast<int16_t>(i);
        else
            tree->parent[k] = tree->parent[k + 1] = static_cast<int16_t>(i);
    }
}

// Node c's weight has grown to k above its right neighbour: swap c with the
// last node of the run that shared its old weight (a few nodes on average,
// up to 20 and more on flat data). Returns the node's new place.
static inline int SwapUp(CodeTree* tree, int c, unsigned k)
{
    uint16_t* freq = tree->freq;
    int16_t* child = tree->child;
    int16_t* parent = tree->parent;
    int l = FirstWeightAtLeast(freq, c + 2, k) - 1;
    freq[c] = freq[l];
    freq[l] = static_cast<uint16_t>(k);
    int i = child[c];
    int j = child[l];
    child[l] = static_cast<int16_t>(i);
    child[c] = static_cast<int16_t>(j);
    parent[i] = static_cast<int16_t>(l);
    if (i < NODE_COUNT)
        parent[i + 1] = static_cast<int16_t>(l);
    parent[j] = static_cast<int16_t>(c);
    if (j < NODE_COUNT)
        parent[j + 1] = static_cast<int16_t>(c);
    return l;
}

// Increments node c and every node above it, swapping where a weight
// passes its right neighbour; the root's parent entry 0 ends the walk.
static inline void UpdateFrom(CodeTree* tree, int c)
{
    do {
        unsigned k = ++tree->freq[c];
        if (k > tree->freq[c + 1])
            c = SwapUp(tree, c, k);
        c = tree->parent[c];
    } while (c != 0);
}

void UpdateModel(CodeTree* tree, int symbol)
{
    if (tree->freq[ROOT] == FREQ_LIMIT)
        RebuildTree(tree);
    UpdateFrom(tree, tree->parent[symbol + NODE_COUNT]);
}

// The position code: upper value 0 has a 3-bit code, 1..3 4 bits, 4..11 5
// bits, 12..23 6 bits, 24..47 7 bits and 48..63 8 bits; within and across
// the rows the codes are consecutive numbers.
static constexpr int PositionCodeLength(int upper)
{
    if (upper < 1) return 3;
    if (upper < 4) return 4;
    if (upper < 12) return 5;
    if (upper < 24) return 6;
    if (upper < 48) return 7;
    return 8;
}

static constexpr PositionTables BuildPositionTables()
{
    PositionTables t = {};
    int code = 0, previousLength = 3;
    for (int u = 0; u < 64; ++u) {
        int n = PositionCodeLength(u);
        code <<= (n - previousLength);
        previousLength = n;
        t.codeLength[u] = static_cast<uint8_t>(n);
        t.code[u] = static_cast<uint8_t>(code << (8 - n));
        for (int i = code << (8 - n); i < (code + 1) << (8 - n); ++i) {
            t.upper[i] = static_cast<uint8_t>(u);
            t.length[i] = static_cast<uint8_t>(n);
        }
        ++code;
    }
    return t;
}

constexpr PositionTables kPositionTables = BuildPositionTables();
