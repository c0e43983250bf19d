// Where one slide's parts go on one screen area: where the picture is
// drawn, whether the fill lies under it, and where its caption stands and
// how the caption's shadow falls. The slideshow saver lays out every
// monitor with it, and the studio's preview takes the same numbers from
// it, so the two cannot drift apart.
#pragma once
#include <cstdint>

#include "common/fit_rect.h"

struct CaptionPlace {
    int32_t height;          // of the letters, in pixels
    int32_t shadow;          // how far the shadow falls
    int32_t shadowSteps[4];  // the shadow is the letters at each (dx, dy) of these, a little down and right
    Box box;                 // the text's right and bottom edges are this box's (the area less a margin)
};

struct SlidePlace {
    Box fitted;    // the decoded picture as large as fits, centred (the motion starts from it)
    bool fill;     // drawn over the fill (a blurred copy of itself), not black
    CaptionPlace caption;
};

// The caption's place on an area of a monitor at dpi dots per inch: its
// letters a share of the area's height, a margin of one letter height
// from the bottom-right corner, and a shadow never thinner than a pixel
// at the monitor's scale.
CaptionPlace PlaceCaption(const Box& area, uint32_t dpi);

// The slide for a picture decoded at width x height (DecodeSize) on area.
// fillAllowed: the portrait setting asks for the fill where the shapes
// differ.
SlidePlace PlaceSlide(int32_t width, int32_t height, const Box& area, bool fillAllowed, uint32_t dpi);
