// Picking each monitor's slide from the one showing order (slide_picks.h).
#include "common/slide_picks.h"

#include <vector>

namespace {

void DealInOrder(ShuffleDeck* deck, uint32_t count)
{
    deck->place = ShufflePlace();
    deck->place.count = count;
    deck->order.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        deck->order[i] = i;
}

bool DealIsDone(const PictureOrder& order)
{
    return order.deck.place.next >= order.deck.order.size();
}

// The next picture of the order; a finished deal is followed by the next.
uint32_t TakeNext(PictureOrder* order, uint32_t freshSeed)
{
    if (!order->shuffled && DealIsDone(*order))
        DealInOrder(&order->deck, order->deck.place.count);
    return DrawFromDeck(&order->deck, freshSeed);
}

// A finished deal is followed by the next, whose first picture is then due.
void DealAnewIfDone(PictureOrder* order, uint32_t freshSeed)
{
    if (!DealIsDone(*order))
        return;
    TakeNext(order, freshSeed);
    order->deck.place.next--;
}

// The next picture of the wanted shape left in the deal, brought forward
// to be the one due; the one due when none is left.
uint32_t TakeOfShape(PictureOrder* order, const PictureShape* shapes, PictureShape wanted, uint32_t freshSeed)
{
    DealAnewIfDone(order, freshSeed);
    std::vector<uint32_t>& deal = order->deck.order;
    uint32_t due = order->deck.place.next;
    for (uint32_t i = due; i < deal.size(); ++i) {
        if (shapes[deal[i]] == wanted) {
            uint32_t picture = deal[i];
            deal[i] = deal[due];
            deal[due] = picture;
            break;
        }
    }
    return TakeNext(order, freshSeed);
}

}  // namespace

PictureShape ShapeOfSize(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return SHAPE_UNKNOWN;
    return height > width ? SHAPE_PORTRAIT : SHAPE_LANDSCAPE;
}

PictureShape ShapeOfArea(const Box& area)
{
    return ShapeOfSize(area.width, area.height);
}

void StartPictureOrder(PictureOrder* order, uint32_t count, bool shuffled, const ShufflePlace& kept,
                       uint32_t freshSeed)
{
    order->shuffled = shuffled;
    if (shuffled)
        ResumeDeck(&order->deck, kept, count, freshSeed);
    else
        DealInOrder(&order->deck, count);
}

SlidePick PickSlide(PictureOrder* order, const PictureShape* shapes, PictureShape screen, const SlideRules& rules,
                    uint32_t freshSeed)
{
    SlidePick pick;
    if (order->deck.place.count == 0)
        return pick;
    bool matching = rules.matchShape && screen != SHAPE_UNKNOWN;
    pick.first = matching ? TakeOfShape(order, shapes, screen, freshSeed) : TakeNext(order, freshSeed);
    if (rules.pairs && screen == SHAPE_LANDSCAPE && shapes[pick.first] == SHAPE_PORTRAIT && !DealIsDone(*order)) {
        uint32_t partner = order->deck.order[order->deck.place.next];
        if (shapes[partner] == SHAPE_PORTRAIT)
            pick.second = TakeNext(order, freshSeed);
    }
    return pick;
}
