/*
 * Draws a one-line progress bar on stderr, redrawn in place after a carriage return. StartProgress
 * decides once whether to draw at all. ShowProgress redraws only when the percentage or the label
 * changes. EndProgress blanks the line, but only if something was drawn.
 */
#include "progress.h"

#include <cstdio>

#include "console.h"
#include "text/shown_text.h"

Progress StartProgress(uint64_t total, bool quiet)
{
    Progress p = {!quiet && StderrIsTerminal(), total, 0, -1, ""};
    return p;
}

void ShowProgress(Progress* p, uint64_t done, const std::string& label)
{
    if (p == nullptr || !p->enabled)
        return;
    // A zero total counts as complete. E.g. 150 of 600 is 25%, which fills 25*30/100 = 7 of the 30
    // cells.
    int percent = p->total == 0 ? 100 : static_cast<int>(done * 100 / p->total);
    if (percent == p->lastPercent && label == p->label)
        return;
    p->lastPercent = percent;
    p->label = label;
    char bar[31];
    int filled = percent * 30 / 100;
    for (int i = 0; i < 30; ++i)
        bar[i] = i < filled ? '#' : ' ';
    bar[30] = '\0';
    // The name as every line shows it, cut to 30 bytes at a character's
    // start so that no half of one is written.
    std::string shown = ShownText(label);
    size_t cut = shown.size() <= 30 ? shown.size() : 30;
    while (cut < shown.size() && cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80)
        --cut;
    std::fprintf(stderr, "\r[%s] %3d%% %-30s", bar, percent, shown.substr(0, cut).c_str());
    std::fflush(stderr);
}

void EndProgress(Progress* p)
{
    // lastPercent stays -1 until the first draw. The 72 spaces cover the widest line, which is 68
    // columns (the bar, the percentage and 30 columns of label).
    if (p != nullptr && p->enabled && p->lastPercent >= 0)
        std::fprintf(stderr, "\r%72s\r", "");
}
