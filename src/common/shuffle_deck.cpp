#include "common/shuffle_deck.h"

namespace {

// A small generator (splitmix32 steps): the same numbers everywhere, so a
// kept seed deals the same order on every run.
uint32_t NextRandom(uint32_t* state)
{
    uint32_t z = (*state += 0x9E3779B9u);
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
}

// A number below bound, without the bias of a plain remainder.
uint32_t Below(uint32_t* state, uint32_t bound)
{
    uint32_t limit = 0xFFFFFFFFu - 0xFFFFFFFFu % bound;
    uint32_t r;
    do
        r = NextRandom(state);
    while (r >= limit);
    return r % bound;
}

void Deal(ShuffleDeck* deck, uint32_t count, uint32_t seed, uint32_t avoid)
{
    deck->place.count = count;
    deck->place.seed = seed;
    deck->place.next = 0;
    deck->place.avoid = avoid;
    deck->order = DealOrder(count, seed, avoid);
}

}  // namespace

std::vector<uint32_t> DealOrder(uint32_t count, uint32_t seed, uint32_t avoid)
{
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    uint32_t state = seed;
    for (uint32_t i = count; i > 1; --i) {
        uint32_t j = Below(&state, i);
        uint32_t t = order[i - 1];
        order[i - 1] = order[j];
        order[j] = t;
    }
    // The picture shown last opens the deal: it changes places with one
    // of the others, chosen from the same seed.
    if (count > 1 && order[0] == avoid) {
        uint32_t j = 1 + Below(&state, count - 1);
        order[0] = order[j];
        order[j] = avoid;
    }
    return order;
}

void ResumeDeck(ShuffleDeck* deck, const ShufflePlace& kept, uint32_t count, uint32_t freshSeed)
{
    if (count == 0) {
        *deck = ShuffleDeck();
        return;
    }
    // A finished deal (next == count) is kept too: the next draw deals
    // anew, away from its last picture.
    if (kept.count != count || kept.next > count || (kept.avoid != SHUFFLE_NONE && kept.avoid >= count)) {
        Deal(deck, count, freshSeed, SHUFFLE_NONE);
        return;
    }
    Deal(deck, count, kept.seed, kept.avoid);
    deck->place.next = kept.next;
}

uint32_t DrawFromDeck(ShuffleDeck* deck, uint32_t freshSeed)
{
    if (deck->order.empty())
        return 0;
    if (deck->place.next >= deck->order.size())
        Deal(deck, deck->place.count, freshSeed, deck->order.back());
    return deck->order[deck->place.next++];
}
