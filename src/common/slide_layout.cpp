// The arithmetic of one slide's layout, kept apart from any drawing call.
#include "common/slide_layout.h"

#include <algorithm>

#include "common/screen_layout.h"

CaptionPlace PlaceCaption(const Box& area, uint32_t dpi)
{
    CaptionPlace place;
    place.height = CaptionHeight(area.height);
    // Integer division gives one pixel per whole 96 DPI, so 144 DPI gives 1 and 192 gives 2, even
    // on a short area.
    place.shadow = std::max<int32_t>(CaptionShadow(area.height), static_cast<int32_t>(dpi / 96));
    for (int i = 0; i < 4; ++i)
        place.shadowSteps[i] = (i - 1) * place.shadow;
    const int32_t margin = place.height;
    // The margin is one letter height on every side, so a 1080-high area loses 38 pixels at top
    // and bottom, leaving a box 1004 high.
    place.box = {area.left + margin, area.top + margin, area.width - 2 * margin, area.height - 2 * margin};
    return place;
}

SlidePlace PlaceSlide(int32_t width, int32_t height, const Box& area, bool fillAllowed, uint32_t dpi)
{
    SlidePlace place;
    place.fitted = FitPicture(width, height, area);
    place.fill = fillAllowed && NeedsFill(width, height, area);
    place.caption = PlaceCaption(area, dpi);
    return place;
}
