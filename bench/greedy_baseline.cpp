/*
 * Builds the reference parse. The input is placed after the same run of blanks that the decoder's
 * ring starts with. Every earlier position is chained by a hash of its first 3 bytes. Each
 * position then takes the longest chain candidate within RING_SIZE, or else one literal.
 */
#include "greedy_baseline.h"

#include <algorithm>
#include <cstring>

#include "codec/code_tree.h"

std::vector<ParseStep> GreedyParse(const uint8_t* data, size_t size)
{
    // The MAX_MATCH zero bytes after the input keep the 3-byte hash of the last positions inside
    // the buffer.
    std::vector<uint8_t> text(RING_START + size + MAX_MATCH, 0);
    std::memset(text.data(), ' ', RING_START);
    if (size != 0)
        std::memcpy(text.data() + RING_START, data, size);
    size_t end = RING_START + size;
    const int hashBits = 16;
    std::vector<int32_t> head(1 << hashBits, -1), prev(text.size(), -1);
    auto hash = [&](size_t p) {
        uint32_t v = (text[p] << 16) | (text[p + 1] << 8) | text[p + 2];
        return (v * 2654435761u) >> (32 - hashBits);
    };
    size_t inserted = 0;
    std::vector<ParseStep> steps;
    for (size_t pos = RING_START; pos < end;) {
        // Positions are chained lazily, up to the one being parsed, so a chain never holds the
        // current position or a later one. The blank prefix is chained too, so a copy can start in
        // it.
        for (; inserted < pos; ++inserted) {
            uint32_t h = hash(inserted);
            prev[inserted] = head[h];
            head[h] = static_cast<int32_t>(inserted);
        }
        int limit = static_cast<int>(std::min<size_t>(end - pos, MAX_MATCH));
        int best = 0, bestDistance = 0;
        for (int32_t c = head[hash(pos)]; c >= 0 && pos - c <= RING_SIZE; c = prev[c]) {
            int n = 0;
            while (n < limit && text[c + n] == text[pos + n])
                ++n;
            // Chains run newest first and only a strictly longer match replaces the best, so ties
            // keep the nearest. Reaching limit (30, or the bytes left) ends the walk early.
            if (n > best) {
                best = n;
                bestDistance = static_cast<int>(pos - c);
                if (n == limit)
                    break;
            }
        }
        if (best >= MIN_MATCH) {
            steps.push_back({static_cast<uint16_t>(best), static_cast<uint16_t>(bestDistance)});
            pos += best;
        } else {
            // Length 1 with distance 0 marks a literal step.
            steps.push_back({1, 0});
            ++pos;
        }
    }
    return steps;
}
