/*
 * Builds the starting code tree and the position code tables at compile time, and rebuilds a tree
 * whose root weight has reached the limit. Node weights stay in nondecreasing order of index,
 * which is the order the update's swap search relies on.
 */
#include "codec/code_tree.h"

#include <cstring>

static constexpr CodeTree BuildInitialTree()
{
    CodeTree tree = {};
    for (int s = 0; s < SYMBOL_COUNT; ++s) {
        tree.freq[s] = 1;
        tree.child[s] = static_cast<int16_t>(s + NODE_COUNT);
        tree.parent[s + NODE_COUNT] = static_cast<int16_t>(s);
    }
    // Internal nodes take the pairs 0 and 1, 2 and 3, and so on. From 284 leaves of weight 1, the
    // weights rise in order and node 566, the root, weighs 284.
    for (int j = SYMBOL_COUNT, i = 0; j < NODE_COUNT; ++j, i += 2) {
        tree.freq[j] = static_cast<uint16_t>(tree.freq[i] + tree.freq[i + 1]);
        tree.child[j] = static_cast<int16_t>(i);
        tree.parent[i] = tree.parent[i + 1] = static_cast<int16_t>(j);
    }
    for (int n = NODE_COUNT; n < NODE_COUNT + 8; ++n)
        tree.freq[n] = 0xFFFF;
    tree.parent[ROOT] = 0;
    return tree;
}

// Built once by the compiler: every decode and every encode starts here.
static constexpr CodeTree kInitialTree = BuildInitialTree();

void InitCodeTree(CodeTree* tree)
{
    std::memcpy(tree, &kInitialTree, sizeof *tree);
}

void RebuildTree(CodeTree* tree)
{
    uint16_t* freq = tree->freq;
    int16_t* child = tree->child;
    int j = 0;
    for (int i = 0; i < NODE_COUNT; ++i) {
        if (child[i] >= NODE_COUNT) {
            // Leaves are packed to the front with their weights halved, rounding up so that no
            // weight drops to 0: 1 stays 1 and 3 becomes 2.
            freq[j] = static_cast<uint16_t>((freq[i] + 1) / 2);
            child[j] = child[i];
            ++j;
        }
    }
    for (int i = 0, n = SYMBOL_COUNT; n < NODE_COUNT; i += 2, ++n) {
        unsigned f = static_cast<unsigned>(freq[i]) + freq[i + 1];
        // Each new node goes after the last node whose weight does not exceed f, which keeps the
        // order. Entries from k up move one place.
        int k = n - 1;
        while (f < freq[k])
            --k;
        ++k;
        std::memmove(freq + k + 1, freq + k, (n - k) * sizeof freq[0]);
        std::memmove(child + k + 1, child + k, (n - k) * sizeof child[0]);
        freq[k] = static_cast<uint16_t>(f);
        child[k] = static_cast<int16_t>(i);
    }
    // Parents are recomputed from the final child entries, because the inserts moved nodes.
    for (int i = 0; i < NODE_COUNT; ++i) {
        int k = child[i];
        if (k >= NODE_COUNT)
            tree->parent[k] = static_cast<int16_t>(i);
        else
            tree->parent[k] = tree->parent[k + 1] = static_cast<int16_t>(i);
    }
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
        // Codes are canonical: a longer row continues from the next number shifted left. For
        // example, value 0 is 000 and value 1 is 0010.
        code <<= (n - previousLength);
        previousLength = n;
        t.codeLength[u] = static_cast<uint8_t>(n);
        t.code[u] = static_cast<uint8_t>(code << (8 - n));
        // Every 8-bit prefix that begins with the code maps to this value. The rows fill
        // 32+48+64+48+48+16 = 256 entries exactly.
        for (int i = code << (8 - n); i < (code + 1) << (8 - n); ++i) {
            t.upper[i] = static_cast<uint8_t>(u);
            t.length[i] = static_cast<uint8_t>(n);
        }
        ++code;
    }
    return t;
}

constexpr PositionTables kPositionTables = BuildPositionTables();
