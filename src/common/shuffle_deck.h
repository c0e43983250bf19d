// The shuffled order of a slideshow: every picture once in each deal, in
// an order drawn from a seed, and never the same picture twice in a row
// where one deal ends and the next begins. The place in the deal is kept
// between runs (the saver stores it per user), so the next run goes on
// where the last one stopped instead of starting a new deal.
#pragma once
#include <cstdint>
#include <vector>

enum : uint32_t { SHUFFLE_NONE = 0xFFFFFFFFu };

// What is kept between runs.
struct ShufflePlace {
    uint32_t count = 0;            // the pictures the deal was made for
    uint32_t seed = 0;             // the deal's seed
    uint32_t next = 0;             // the position of the next picture in the deal
    uint32_t avoid = SHUFFLE_NONE; // the picture the deal must not open with
};

// The deal for count pictures from seed: each of 0..count-1 once, the same
// on every system (a generator of our own, not the library's). When more
// than one picture is dealt, avoid never comes first.
std::vector<uint32_t> DealOrder(uint32_t count, uint32_t seed, uint32_t avoid);

struct ShuffleDeck {
    ShufflePlace place;
    std::vector<uint32_t> order;   // the current deal
};

// Goes on from a kept place; one made for another number of pictures, or
// that makes no sense, starts a new deal from freshSeed.
void ResumeDeck(ShuffleDeck* deck, const ShufflePlace& kept, uint32_t count, uint32_t freshSeed);

// The next picture. When the deal is done, a new one is dealt from
// freshSeed, which does not open with the picture just shown.
uint32_t DrawFromDeck(ShuffleDeck* deck, uint32_t freshSeed);
