/*
 * Narrows 32-bit pixels to 5-6-5 with a scalar loop and, where SSE2 is present, a vector loop that
 * hands its leftover pixels to the scalar one. Both accept unaligned rows.
 */
#include "base/image/Pack565.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint16_t Pack(uint32_t v) {
    // Each channel loses its low bits and the top byte is masked away: 0x00FF8040 gives 0xF800 |
    // 0x0400 | 0x0008 = 0xFC08.
    return uint16_t(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
}

}  // namespace

void Pack32To565RowPlain(const uint8_t* pIn, uint8_t* pOut, int nPixels) {
    for (int x = 0; x < nPixels; ++x) {
        uint32_t v;
        std::memcpy(&v, pIn + 4 * x, 4);
        const uint16_t w = Pack(v);
        std::memcpy(pOut + 2 * x, &w, 2);
    }
}

#if defined(__SSE2__)

namespace {

// The 5-6-5 value of each 32-bit lane, sign-extended from 16 bits so that the signed pack keeps
// it exactly.
inline __m128i Lanes565(__m128i v) {
    const __m128i r = _mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xF800));
    const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0));
    const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F));
    return _mm_srai_epi32(_mm_slli_epi32(_mm_or_si128(_mm_or_si128(r, g), b), 16), 16);
}

}  // namespace

void Pack32To565Row(const uint8_t* pIn, uint8_t* pOut, int nPixels) {
    int x = 0;
    for (; x + 8 <= nPixels; x += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + 4 * x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pIn + 4 * x + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + 2 * x),
                         _mm_packs_epi32(Lanes565(a), Lanes565(b)));
    }
    // The last 0 to 7 pixels go one at a time, so no vector load or store runs past the row: 19
    // pixels make two steps and leave 3.
    Pack32To565RowPlain(pIn + 4 * x, pOut + 2 * x, nPixels - x);
}

#else

void Pack32To565Row(const uint8_t* pIn, uint8_t* pOut, int nPixels) {
    Pack32To565RowPlain(pIn, pOut, nPixels);
}

#endif
