// The adaptive Huffman code shared by the decoder and the toolkit's
// encoder: literals 0..255 and copy lengths 3..30 (symbols 256..283) under
// one code tree that both sides update identically after every symbol.
#pragma once
#include <cstdint>

#include "codec/weight_run.h"

enum {
    RING_SIZE = 4096,
    MAX_MATCH = 30,
    MIN_MATCH = 3,
    LITERAL_COUNT = 256,                             // symbols 0..255 are literal bytes
    // A copy of length n is symbol LENGTH_SYMBOL_OFFSET + n (256 for 3).
    LENGTH_SYMBOL_OFFSET = LITERAL_COUNT - MIN_MATCH,  // 253
    SYMBOL_COUNT = LITERAL_COUNT + MAX_MATCH - MIN_MATCH + 1,  // 284
    NODE_COUNT = 2 * SYMBOL_COUNT - 1,               // 567
    ROOT = NODE_COUNT - 1,                           // 566
    FREQ_LIMIT = 0x8000,
    RING_START = RING_SIZE - MAX_MATCH,              // 4066 blanks, r = 4066
};

struct CodeTree {
    // [567..574] hold 0xFFFF: the sentinel that ends upward searches, and
    // room for a search to read a whole vector of weights past the root.
    uint16_t freq[NODE_COUNT + 8];
    int16_t child[NODE_COUNT];           // leaf: symbol + NODE_COUNT
    int16_t parent[NODE_COUNT + SYMBOL_COUNT];  // [567 + s]: leaf node of s
};

void InitCodeTree(CodeTree* tree);
void RebuildTree(CodeTree* tree);

// The update runs once per symbol on both sides, so it is inline: the
// decoder's loop keeps the tree's address and the walk's state in
// registers across it.

// Node c's weight has grown to k above its right neighbour: swap c with the
// last node of the run that shared its old weight (a few nodes on average,
// up to 20 and more on flat data). Returns the node's new place.
inline int SwapUp(CodeTree* tree, int c, unsigned k)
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
inline void UpdateFrom(CodeTree* tree, int c)
{
    do {
        unsigned k = ++tree->freq[c];
        if (k > tree->freq[c + 1])
            c = SwapUp(tree, c, k);
        c = tree->parent[c];
    } while (c != 0);
}

inline void UpdateModel(CodeTree* tree, int symbol)
{
    if (tree->freq[ROOT] == FREQ_LIMIT)
        RebuildTree(tree);
    UpdateFrom(tree, tree->parent[symbol + NODE_COUNT]);
}

// The fixed prefix code of a copy position's upper 6 bits. The decoder looks
// at the next 8 stream bits: `upper` gives the value whose code they begin
// with and `length` that code's length. The encoder uses `codeLength` and
// `code` (left-aligned in 8 bits) of each upper value 0..63.
struct PositionTables {
    uint8_t upper[256];
    uint8_t length[256];
    uint8_t codeLength[64];
    uint8_t code[64];
};
extern const PositionTables kPositionTables;
