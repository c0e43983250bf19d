// Which parts of a caption show for each caption setting.
#include "format/caption_parts.h"

#include "format/playlist.h"

CaptionParts CaptionPartsFor(uint8_t caption, bool dateKnown)
{
    CaptionParts parts;
    parts.name = caption == CAPTION_NAME || caption == CAPTION_BOTH;
    parts.date = dateKnown && (caption == CAPTION_DATE || caption == CAPTION_BOTH);
    return parts;
}
