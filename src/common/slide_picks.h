// Which pictures a monitor's next slide shows. The showing order is a deal:
// every picture once, shuffled or in the playlist's order, and then the
// next deal. Two things bend it without breaking "once per deal":
//   pairs        on a landscape monitor, a portrait picture shares the
//                screen with the picture after it in the deal when that
//                one is a portrait too; a pair never reaches into the next
//                deal, so a portrait with no partner left shows alone;
//   match shape  a monitor takes the next picture of its own shape that is
//                left in the deal (it changes places with the picture due),
//                and the other shape only once its own has run out.
// Every monitor draws from the one order, so each picture still shows once
// per deal across all of them. The place kept between runs is the deal's
// seed and position: a matched deal's moves are not kept, so a run that
// goes on inside such a deal may show again a picture the last run showed.
#pragma once
#include <cstdint>

#include "common/fit_rect.h"
#include "common/shuffle_deck.h"

// A picture's shape, as the data file records it; pictures of a data file
// written before shapes were recorded are of unknown shape, which neither
// pairs nor is matched.
enum PictureShape : uint8_t { SHAPE_UNKNOWN = 0, SHAPE_LANDSCAPE = 1, SHAPE_PORTRAIT = 2 };

// A picture taller than it is wide is a portrait; a square one is not.
PictureShape ShapeOfSize(int32_t width, int32_t height);
PictureShape ShapeOfArea(const Box& area);

// The order of a playlist's pictures. Shuffled, it is the deck whose place
// the saver keeps per user; in order, a deal is the playlist itself.
struct PictureOrder {
    ShuffleDeck deck;
    bool shuffled = false;
};

// Starts the order of count pictures: shuffled, going on from the kept
// place where it fits (a fresh deal from freshSeed where it does not); in
// order, from the first picture.
void StartPictureOrder(PictureOrder* order, uint32_t count, bool shuffled, const ShufflePlace& kept,
                       uint32_t freshSeed);

struct SlideRules {
    bool pairs = false;
    bool matchShape = false;
};

// A slide's pictures: second is SHUFFLE_NONE when the first shows alone.
struct SlidePick {
    uint32_t first = SHUFFLE_NONE;
    uint32_t second = SHUFFLE_NONE;
};

// The next slide of a monitor of this shape. shapes holds one shape for
// each of the order's pictures. An empty order picks nothing.
SlidePick PickSlide(PictureOrder* order, const PictureShape* shapes, PictureShape screen, const SlideRules& rules,
                    uint32_t freshSeed);
