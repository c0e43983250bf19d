// The adaptive Huffman code shared by the decoder and the toolkit's
// encoder: literals 0..255 and copy lengths 3..30 (symbols 256..283) under
// one code tree that both sides update identically after every symbol.
#pragma once
#include <cstdint>

enum {
    RING_SIZE = 4096,
    MAX_MATCH = 30,
    MIN_MATCH = 3,
    SYMBOL_COUNT = 256 + MAX_MATCH - MIN_MATCH + 1,  // 284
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
void UpdateModel(CodeTree* tree, int symbol);
void RebuildTree(CodeTree* tree);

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
