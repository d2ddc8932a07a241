// The flat fillers' pixel loops: the plain forms, and eight pixels a step with SSE2, which every
// x86-64 processor has. Spans shorter than eight pixels take the plain forms.
#include "scene/raster/FlatSpanRows.h"

#include <bit>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/raster/SpanSetUp.h"

namespace rasterspan {

void FlatRunPlain(uint16_t* pc, int32_t n, uint32_t nColour32) {
    const auto c = uint16_t(nColour32);
    if (n < 7) {
        while (n-- > 0) *pc++ = c;
        return;
    }
    if (reinterpret_cast<uintptr_t>(pc) & 2) {
        *pc++ = c;
        --n;
    }
    for (; n >= 2; n -= 2, pc += 2) Store32(pc, nColour32);
    if (n) *pc = c;
}

namespace {

// The comparison alone, which is all a span shorter than 11 pixels takes.
inline void CompareSpan(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                        uint16_t c) {
    for (; n > 0; --n, ++pz, ++pc, d += s) {
        auto e = uint16_t(d >> 16);
        if (e > *pz) {
            *pz = e;
            *pc = c;
        }
    }
}

}  // namespace

void FlatDepthSpanPlain(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                        uint32_t nColour32) {
    const auto c = uint16_t(nColour32);
    while (n > 0) {
        if (*pz == 0 && n >= 11) {
            // Depth still clear: nothing to compare, four pixels a step.
            if (reinterpret_cast<uintptr_t>(pc) & 2) {
                *pz++ = uint16_t(d >> 16);
                *pc++ = c;
                d += s;
                --n;
                if (*pz != 0) continue;
            }
            while (n > 4 && (pz[0] | pz[1] | pz[2] | pz[3]) == 0) {
                uint32_t e0 = d >> 16, e1 = (d + s) >> 16, e2 = (d + 2 * s) >> 16,
                         e3 = (d + 3 * s) >> 16;
                Store32(pz, e0 | e1 << 16);
                Store32(pz + 2, e2 | e3 << 16);
                Store32(pc, nColour32);
                Store32(pc + 2, nColour32);
                pz += 4;
                pc += 4;
                d += 4 * s;
                n -= 4;
            }
            if (n == 0) break;
        }
        auto e = uint16_t(d >> 16);
        if (e > *pz) {
            *pz = e;
            *pc = c;
        }
        ++pz;
        ++pc;
        d += s;
        --n;
    }
}

void FlatDepthSpanPatternPlain(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                               uint32_t nColour32, uint32_t nMask) {
    const auto c = uint16_t(nColour32);
    for (; n > 0; --n, ++pz, ++pc, d += s, nMask = std::rotl(nMask, 1)) {
        auto e = uint16_t(d >> 16);
        if (e > *pz && (nMask & 0x80000000u)) {
            *pz = e;
            *pc = c;
        }
    }
}

#if defined(__SSE2__)

namespace {

// 0, s, 2 s and 3 s: the steps of four neighbouring pixels, once per span.
inline __m128i StepRamp(uint32_t s) {
    const __m128i v = _mm_set1_epi32(int(s));
    return _mm_add_epi32(_mm_add_epi32(_mm_slli_si128(v, 4), _mm_slli_si128(v, 8)),
                         _mm_slli_si128(v, 12));
}

// SSE2 compares only signed 16-bit lanes: entries are compared with 0x8000 subtracted.
struct CDepthLanes {
    __m128i lo, hi;  // the 16.16 values of pixels 0-3 and 4-7, plus 2^31
    __m128i step;    // eight steps

    CDepthLanes(uint32_t d, uint32_t s, __m128i ramp)
        : lo(_mm_add_epi32(_mm_set1_epi32(int(d ^ 0x80000000u)), ramp)),
          hi(_mm_add_epi32(lo, _mm_set1_epi32(int(4 * s)))),
          step(_mm_set1_epi32(int(8 * s))) {}

    // The eight entries less 0x8000: the arithmetic shift of value + 2^31 is entry - 0x8000,
    // which the signed pack keeps exactly.
    __m128i Entries() const {
        return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    }
    void Next() {
        lo = _mm_add_epi32(lo, step);
        hi = _mm_add_epi32(hi, step);
    }
};

inline __m128i Load8(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Writes the entries and the colour of the lanes that pass.
inline void Merge8(uint16_t* pc, uint16_t* pz, __m128i pass, __m128i entries, __m128i z,
                   __m128i colour) {
    const int nPass = _mm_movemask_epi8(pass);
    if (nPass == 0) return;
    if (nPass == 0xFFFF) {
        Store8(pz, entries);
        Store8(pc, colour);
        return;
    }
    Store8(pz, _mm_or_si128(_mm_and_si128(pass, entries), _mm_andnot_si128(pass, z)));
    Store8(pc, _mm_or_si128(_mm_and_si128(pass, colour), _mm_andnot_si128(pass, Load8(pc))));
}

}  // namespace

void FlatRun(uint16_t* pc, int32_t n, uint32_t nColour32) {
    if (n < 8) return FlatRunPlain(pc, n, nColour32);
    const __m128i colour = _mm_set1_epi32(int(nColour32));
    for (; n > 8; n -= 8, pc += 8) Store8(pc, colour);
    Store8(pc + n - 8, colour);  // the last eight, overlapping what is written
}

// A span of eight pixels or more ends with the eight pixels before its end, overlapping the
// last whole step: a pixel that passed holds its own entry and fails the second time.
[[gnu::always_inline]] inline void DepthSpan8(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d,
                                              uint32_t s, uint32_t nColour32) {
    if (n < 8) return CompareSpan(pc, pz, n, d, s, uint16_t(nColour32));
    // Only a pixel of entry 0 over a clear entry tells the four-pixel path, which starts at 11
    // pixels, from the comparison. Entries are monotonic along the span, so when neither end
    // has entry 0 the comparison alone gives the plain form's memory.
    if (n >= 11 && (d >> 16 == 0 || (d + uint32_t(n - 1) * s) >> 16 == 0))
        return FlatDepthSpanPlain(pc, pz, n, d, s, nColour32);
    const __m128i bias = _mm_set1_epi16(SHRT_MIN);
    const __m128i colour = _mm_set1_epi32(int(nColour32));
    auto step = [&](int32_t k, const CDepthLanes& lanes) {
        const __m128i e = lanes.Entries();
        const __m128i z = Load8(pz + k);
        Merge8(pc + k, pz + k, _mm_cmpgt_epi16(e, _mm_xor_si128(z, bias)),
               _mm_xor_si128(e, bias), z, colour);
    };
    const __m128i ramp = StepRamp(s);
    CDepthLanes lanes(d, s, ramp);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8, lanes.Next()) step(k, lanes);
    if (k < n) step(n - 8, CDepthLanes(d + uint32_t(n - 8) * s, s, ramp));
}

void FlatDepthSpan(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                   uint32_t nColour32) {
    DepthSpan8(pc, pz, n, d, s, nColour32);
}

void FlatDepthSpanPattern(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                          uint32_t nColour32, uint32_t nMask) {
    if (n < 8) return FlatDepthSpanPatternPlain(pc, pz, n, d, s, nColour32, nMask);
    const __m128i bias = _mm_set1_epi16(SHRT_MIN);
    const __m128i colour = _mm_set1_epi32(int(nColour32));
    // Lane k takes bit 7 - k of the mask's top byte.
    const __m128i bits = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 8, 4, 2, 1);
    auto step = [&](int32_t k, const CDepthLanes& lanes, uint32_t nRotated) {
        const __m128i open =
            _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short(nRotated >> 24)), bits), bits);
        const __m128i e = lanes.Entries();
        const __m128i z = Load8(pz + k);
        const __m128i pass = _mm_and_si128(_mm_cmpgt_epi16(e, _mm_xor_si128(z, bias)), open);
        Merge8(pc + k, pz + k, pass, _mm_xor_si128(e, bias), z, colour);
    };
    const __m128i ramp = StepRamp(s);
    CDepthLanes lanes(d, s, ramp);
    int32_t k = 0;
    for (; k + 8 <= n; k += 8, lanes.Next()) step(k, lanes, std::rotl(nMask, k));
    if (k < n)
        step(n - 8, CDepthLanes(d + uint32_t(n - 8) * s, s, ramp), std::rotl(nMask, n - 8));
}

#else

void FlatRun(uint16_t* pc, int32_t n, uint32_t nColour32) { FlatRunPlain(pc, n, nColour32); }
[[gnu::always_inline]] inline void DepthSpan8(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d,
                                              uint32_t s, uint32_t nColour32) {
    FlatDepthSpanPlain(pc, pz, n, d, s, nColour32);
}
void FlatDepthSpan(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                   uint32_t nColour32) {
    FlatDepthSpanPlain(pc, pz, n, d, s, nColour32);
}
void FlatDepthSpanPattern(uint16_t* pc, uint16_t* pz, int32_t n, uint32_t d, uint32_t s,
                          uint32_t nColour32, uint32_t nMask) {
    FlatDepthSpanPatternPlain(pc, pz, n, d, s, nColour32, nMask);
}

#endif

void FlatDepthSpans(uint8_t* pBits, uint8_t* pDepth, std::span<const CDepthSpan> spans,
                    uint32_t nColour32) {
    for (const CDepthSpan& span : spans)
        DepthSpan8(reinterpret_cast<uint16_t*>(pBits + span.nOffset),
                      reinterpret_cast<uint16_t*>(pDepth + span.nOffset), span.n, span.d, span.s,
                      nColour32);
}

void FlatDepthSpansPattern(uint8_t* pBits, uint8_t* pDepth, std::span<const CDepthSpan> spans,
                           uint32_t nColour32) {
    for (const CDepthSpan& span : spans)
        FlatDepthSpanPattern(reinterpret_cast<uint16_t*>(pBits + span.nOffset),
                             reinterpret_cast<uint16_t*>(pDepth + span.nOffset), span.n, span.d,
                             span.s, nColour32, span.nMask);
}

}  // namespace rasterspan
