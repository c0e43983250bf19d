// The end of a run of equal weights in the code tree. Weights never fall
// with the node number, so a run ends just before the first weight at or
// above the grown one; several weights are compared at once: eight with
// SSE2 where the target has it, four in a 64-bit word elsewhere (the
// installer's i686 build), one at a time as the reference.
#pragma once
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Every search below returns the index of the first of weights[from],
// weights[from + 1], ... that is at least k, for k below 0x8000. The
// weights must be sorted from `from` on and end in weights of 0xFFFF, with
// at least 8 readable entries from any index the search can reach.
inline int FirstWeightAtLeastOneByOne(const uint16_t* weights, int from, unsigned k)
{
    while (weights[from] < k)
        ++from;
    return from;
}

inline int FirstWeightAtLeastByWords(const uint16_t* weights, int from, unsigned k)
{
    const uint64_t tops = 0x8000800080008000ull;
    const uint64_t ks = k * 0x0001000100010001ull;
    for (;; from += 4) {
        const uint16_t* w = weights + from;
        uint64_t x = w[0] | static_cast<uint64_t>(w[1]) << 16 | static_cast<uint64_t>(w[2]) << 32 |
                     static_cast<uint64_t>(w[3]) << 48;
        // Lane by lane, (x | 0x8000) - k keeps its top bit exactly when the
        // lower 15 bits of x reach k, and borrows nothing from the next lane;
        // a weight with its top bit set is above any k.
        uint64_t atLeast = (x | ((x | tops) - ks)) & tops;
        if (atLeast != 0)
            return from + (__builtin_ctzll(atLeast) >> 4);
    }
}

#ifdef __SSE2__
inline int FirstWeightAtLeastSse2(const uint16_t* weights, int from, unsigned k)
{
    const __m128i ks = _mm_set1_epi16(static_cast<short>(k));
    for (;; from += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + from));
        // k - x saturates to 0 exactly where x is at least k.
        __m128i short_of_k = _mm_subs_epu16(ks, x);
        int atLeast = _mm_movemask_epi8(_mm_cmpeq_epi16(short_of_k, _mm_setzero_si128()));
        if (atLeast != 0)
            return from + (__builtin_ctz(static_cast<unsigned>(atLeast)) >> 1);
    }
}
#endif

inline int FirstWeightAtLeast(const uint16_t* weights, int from, unsigned k)
{
#ifdef __SSE2__
    return FirstWeightAtLeastSse2(weights, from, k);
#else
    return FirstWeightAtLeastByWords(weights, from, k);
#endif
}
