// Each monitor's slide drawn from the one showing order: portrait pairs on
// landscape screens and pictures matched to each monitor's shape, over
// shuffled and ordered deals, keep every picture to once per deal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/slide_picks.h"

namespace {

struct Seeds {
    uint32_t next = 77;
    uint32_t operator()() { return next += 7919; }
};

// "PLPu": portrait, landscape, portrait, unknown.
std::vector<PictureShape> Shapes(const std::string& letters)
{
    std::vector<PictureShape> shapes;
    for (char c : letters)
        shapes.push_back(c == 'P' ? SHAPE_PORTRAIT : c == 'L' ? SHAPE_LANDSCAPE : SHAPE_UNKNOWN);
    return shapes;
}

// What a run of slides showed, deal by deal: the pictures in the order
// shown, and each pick's pictures.
struct ShownRun {
    std::vector<uint32_t> shown;
    std::vector<SlidePick> picks;
};

// Checks that the shown pictures, cut into deals of count, hold each
// picture once, and that no pick reaches across a deal's seam.
void ExpectOncePerDeal(const ShownRun& run, uint32_t count)
{
    size_t at = 0;
    for (const SlidePick& pick : run.picks) {
        size_t before = at / count;
        at += pick.second == SHUFFLE_NONE ? 1 : 2;
        if (pick.second != SHUFFLE_NONE) {
            EXPECT_EQ(before, (at - 1) / count) << "a pair reaches across a deal's seam at " << at;
        }
    }
    for (size_t deal = 0; (deal + 1) * count <= run.shown.size(); ++deal) {
        std::vector<int> seen(count, 0);
        for (size_t i = deal * count; i < (deal + 1) * count; ++i)
            seen[run.shown[i]]++;
        for (uint32_t p = 0; p < count; ++p)
            EXPECT_EQ(seen[p], 1) << "picture " << p << " in deal " << deal;
    }
}

void Record(ShownRun* run, const SlidePick& pick)
{
    run->picks.push_back(pick);
    run->shown.push_back(pick.first);
    if (pick.second != SHUFFLE_NONE)
        run->shown.push_back(pick.second);
}

}  // namespace

TEST(SlidePicks, ShapeOfASize)
{
    EXPECT_EQ(ShapeOfSize(3000, 4000), SHAPE_PORTRAIT);
    EXPECT_EQ(ShapeOfSize(4000, 3000), SHAPE_LANDSCAPE);
    EXPECT_EQ(ShapeOfSize(500, 500), SHAPE_LANDSCAPE);
    EXPECT_EQ(ShapeOfSize(0, 500), SHAPE_UNKNOWN);
}

// Pairs over several deals of shuffled and ordered playlists: only two
// portraits pair, only on a landscape screen, never across a deal's seam,
// and a portrait whose follower is a portrait of the same deal always pairs.
TEST(SlidePicks, PortraitPairsKeepEachPictureOncePerDeal)
{
    const std::string playlists[] = {"PPPPPPP", "PLPPLPPPL", "LLLL", "P", "PPuPLuPP", "PLPLPLPLPLPLPLPL"};
    for (const std::string& letters : playlists) {
        for (bool shuffled : {false, true}) {
            for (PictureShape screen : {SHAPE_LANDSCAPE, SHAPE_PORTRAIT}) {
                SCOPED_TRACE(letters + (shuffled ? " shuffled" : " in order") +
                             (screen == SHAPE_LANDSCAPE ? " landscape" : " portrait"));
                std::vector<PictureShape> shapes = Shapes(letters);
                uint32_t count = static_cast<uint32_t>(shapes.size());
                Seeds seeds;
                PictureOrder order;
                StartPictureOrder(&order, count, shuffled, ShufflePlace(), seeds());
                SlideRules rules;
                rules.pairs = true;
                ShownRun run;
                while (run.shown.size() < 5 * count)
                    Record(&run, PickSlide(&order, shapes.data(), screen, rules, seeds()));
                ExpectOncePerDeal(run, count);
                size_t at = 0;
                for (const SlidePick& pick : run.picks) {
                    bool dealEnds = (at + 1) % count == 0;
                    at += pick.second == SHUFFLE_NONE ? 1 : 2;
                    if (pick.second != SHUFFLE_NONE) {
                        EXPECT_EQ(screen, SHAPE_LANDSCAPE);
                        EXPECT_EQ(shapes[pick.first], SHAPE_PORTRAIT);
                        EXPECT_EQ(shapes[pick.second], SHAPE_PORTRAIT);
                    } else if (screen == SHAPE_LANDSCAPE && shapes[pick.first] == SHAPE_PORTRAIT && !dealEnds &&
                               at < run.shown.size()) {
                        EXPECT_NE(shapes[run.shown[at]], SHAPE_PORTRAIT) << "a portrait pair was missed";
                    }
                }
            }
        }
    }
}

// Without pairs, or with none of the new rules, the order is the plain
// deal: the playlist's order, or the deck's.
TEST(SlidePicks, WithoutRulesTheOrderIsTheDeal)
{
    std::vector<PictureShape> shapes = Shapes("PLPPL");
    Seeds seeds;
    PictureOrder order;
    StartPictureOrder(&order, 5, false, ShufflePlace(), seeds());
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(PickSlide(&order, shapes.data(), SHAPE_LANDSCAPE, SlideRules(), seeds()).first, i % 5);

    Seeds same;
    PictureOrder shuffled;
    ShuffleDeck deck;
    StartPictureOrder(&shuffled, 5, true, ShufflePlace(), same());
    Seeds again;
    ResumeDeck(&deck, ShufflePlace(), 5, again());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(PickSlide(&shuffled, shapes.data(), SHAPE_LANDSCAPE, SlideRules(), same()).first,
                  DrawFromDeck(&deck, again()));
}

// Monitors of mixed shapes (and mixed scales and origins, which do not
// change a shape) take turns drawing from one order: each picture shows
// once per deal across them, and a monitor gets the other shape only when
// no picture of its own shape is left in the deal.
TEST(SlidePicks, MatchedShapesKeepEachPictureOncePerDeal)
{
    struct Desk {
        const char* name;
        std::vector<Box> monitors;
    };
    const Desk desks[] = {
        {"landscape beside portrait", {{0, 0, 2560, 1440}, {2560, -400, 1080, 1920}}},
        {"portrait left of the primary", {{-1440, -560, 1440, 2560}, {0, 0, 3840, 2160}, {3840, 0, 1920, 1080}}},
        {"two portraits", {{0, 0, 1080, 1920}, {1080, 0, 1200, 1920}}},
        {"one landscape", {{0, 0, 1920, 1080}}},
    };
    const std::string playlists[] = {"PLPLLLPP", "PPPPPPPL", "LLLLLLLP", "PuLuP"};
    for (const Desk& desk : desks) {
        for (const std::string& letters : playlists) {
            for (bool shuffled : {false, true}) {
                for (bool pairs : {false, true}) {
                    SCOPED_TRACE(std::string(desk.name) + " " + letters + (shuffled ? " shuffled" : "") +
                                 (pairs ? " pairs" : ""));
                    std::vector<PictureShape> shapes = Shapes(letters);
                    uint32_t count = static_cast<uint32_t>(shapes.size());
                    Seeds seeds;
                    PictureOrder order;
                    StartPictureOrder(&order, count, shuffled, ShufflePlace(), seeds());
                    SlideRules rules;
                    rules.matchShape = true;
                    rules.pairs = pairs;
                    ShownRun run;
                    for (size_t turn = 0; run.shown.size() < 6 * count; ++turn) {
                        PictureShape screen = ShapeOfArea(desk.monitors[turn % desk.monitors.size()]);
                        // Whether a picture of the monitor's shape is left in the deal.
                        bool ownLeft = false;
                        size_t dealStart = run.shown.size() - run.shown.size() % count;
                        std::vector<int> taken(count, 0);
                        for (size_t i = dealStart; i < run.shown.size(); ++i)
                            taken[run.shown[i]] = 1;
                        for (uint32_t p = 0; p < count; ++p)
                            ownLeft = ownLeft || (!taken[p] && shapes[p] == screen);
                        SlidePick pick = PickSlide(&order, shapes.data(), screen, rules, seeds());
                        if (ownLeft) {
                            EXPECT_EQ(shapes[pick.first], screen) << "turn " << turn;
                        }
                        Record(&run, pick);
                    }
                    ExpectOncePerDeal(run, count);
                }
            }
        }
    }
}

TEST(SlidePicks, AnEmptyPlaylistPicksNothing)
{
    PictureOrder order;
    StartPictureOrder(&order, 0, true, ShufflePlace(), 5);
    SlidePick pick = PickSlide(&order, nullptr, SHAPE_LANDSCAPE, SlideRules(), 6);
    EXPECT_EQ(pick.first, SHUFFLE_NONE);
    EXPECT_EQ(pick.second, SHUFFLE_NONE);
}
