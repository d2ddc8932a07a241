// The textured entry points and their span fillers. Affine spans step 21.11 byte offsets into
// the texture as integers; perspective spans divide once per pixel. Texture coordinates come
// from rooms and peers' things, so every texel address is wrapped into the texture: a texture
// of power-of-two sides masks its offsets (what 0..1 reads is unchanged), any other size takes
// a slower path that wraps by its own width and height.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/SpanSetUp.h"

namespace {

using rasterspan::CSpan;
using rasterspan::kMaxDepthValue;
using rasterspan::RowMask;
using rasterspan::SpanOf;

constexpr int kDepthBit = 1;
constexpr int kPatternBit = 2;
constexpr int kKeyShift = 2;  // 0 opaque, 1 keyed, 2 keyed with a fixed row, 3 row from depth
constexpr int kPow2Bit = 16;
constexpr int kFillerKinds = 32;

constexpr uint32_t kCarryX = 1u << kSlotX, kCarryZ = 1u << kSlotZ, kCarryU = 1u << kSlotU,
                   kCarryV = 1u << kSlotV, kCarryQ = 1u << kSlotQ;

// A texture larger than this is not drawn; it keeps every offset product within 64 bits.
constexpr int32_t kMaxTexSide = 1 << 16;

// The value at the first pixel's centre and the per-pixel step of one carried slot. A span of
// one pixel is not divided by its width: its pixel moves from the left value by its centre
// offset times the end difference, or half of it in the depth-tested fillers.
struct CSpanValue {
    double dStart;
    double dStep;
};

[[gnu::always_inline]] inline CSpanValue SpanValue(const RasterEdge& left, const RasterEdge& right, int k,
                            double dOffset, int32_t nCount, double dOnePixel) {
    double l = left.value.a[k], r = right.value.a[k];
    if (nCount > 1) {
        double dStep = (r - l) / (right.value.a[kSlotX] - left.value.a[kSlotX]);
        return {l + dOffset * dStep, dStep};
    }
    return {l + dOffset * (r - l) * dOnePixel, 0.0};
}

// 16.16 depth start and step, held so that no pixel of the span leaves the range of values.
[[gnu::always_inline]] inline void DepthOfSpan(CSpanValue z, int32_t nCount, bool bTruncate, int64_t& nStart,
                        int64_t& nStep) {
    if (!std::isfinite(z.dStart) || !std::isfinite(z.dStep)) z = {0.0, 0.0};
    auto convert = [bTruncate](double d) {
        return bTruncate ? int64_t(std::trunc(d)) : std::llrint(d);
    };
    nStart = convert(std::clamp(z.dStart, 0.0, double(kMaxDepthValue)));
    nStep = nCount > 1 ? convert(std::clamp(z.dStep, -double(kMaxDepthValue),
                                            double(kMaxDepthValue)))
                       : 0;
    int64_t nLastValue = nStart + nStep * (nCount - 1);
    if (nLastValue < 0) nStep = -(nStart / (nCount - 1));
    if (nLastValue > kMaxDepthValue) nStep = (kMaxDepthValue - nStart) / (nCount - 1);
}

// A 21.11 texture value truncated to an integer and brought into 0..nPeriod - 1.
template <bool bPow2>
[[gnu::always_inline]] inline uint64_t WrapFixed(double d, uint64_t nPeriod) {
    // Below 2^62 the conversion truncates; from there on every double is an integer.
    int64_t t;
    if (std::fabs(d) < 0x1p62) {
        t = int64_t(d);
    } else {
        if (!std::isfinite(d)) return 0;
        t = int64_t(std::fmod(d, double(nPeriod)));
    }
    if constexpr (bPow2) return uint64_t(t) & (nPeriod - 1);
    int64_t n = t % int64_t(nPeriod);
    return uint64_t(n < 0 ? n + int64_t(nPeriod) : n);
}

// A perspective column or row, truncated and wrapped into 0..nSize - 1.
template <bool bPow2>
inline int32_t WrapIndex(double d, int32_t nSize) {
    double t = std::trunc(d);
    if (!(std::fabs(t) < 0x1p31)) {
        if (!std::isfinite(t)) return 0;
        t = std::fmod(t, double(nSize));
    }
    auto n = int32_t(t);
    if constexpr (bPow2) return n & (nSize - 1);
    if (uint32_t(n) < uint32_t(nSize)) return n;  // within the texture: no division
    n %= nSize;
    return n < 0 ? n + nSize : n;
}

// Each channel times (row + 1) / 32, truncated; row 31 leaves the texel as it is.
inline uint16_t ShadeTexel(uint16_t t, uint32_t nRow) {
    if (nRow >= 31) return t;
    uint32_t f = nRow + 1;
    uint32_t r = ((t >> 11) * f) >> 5, g = (((t >> 5) & 63) * f) >> 5, b = ((t & 31) * f) >> 5;
    return uint16_t(r << 11 | g << 5 | b);
}

// The carried slots of an edge moved on by one row, unrolled for the filler's slots.
template <uint32_t kCarried>
[[gnu::always_inline]] inline void StepEdge(RasterEdge& e) {
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((kCarried >> I & 1 ? void(e.value.a[I] += e.step.a[I]) : void()), ...);
    }(std::make_index_sequence<kRasterSlots>());
}

inline uint16_t ReadTexel(const uint8_t* pTex, size_t nOffset) {
    uint16_t t;
    std::memcpy(&t, pTex + nOffset, 2);
    return t;
}

// What a filler does with a texel that its tests passed: the key, the shading and the stores.
// Returns false when the texel is keyed out.
template <int kKey>
inline bool PlaceTexel(uint16_t nTexel, uint32_t nDepthValue, uint32_t nShadeRow, uint16_t* pc) {
    if constexpr (kKey != 0)
        if (nTexel == 0) return false;
    if constexpr (kKey == 2) nTexel = ShadeTexel(nTexel, nShadeRow);
    if constexpr (kKey == 3) nTexel = ShadeTexel(nTexel, nDepthValue >> 27);
    *pc = nTexel;
    return true;
}

// Eight pixels a step: the texels are read one by one (no gather instruction reads 16-bit
// words), the depth test, the pattern, the key and the stores are done on all eight at once.
// A pixel that is not drawn is stored back as it was, so the memory is that of the plain loop.
#if defined(__SSE2__)
constexpr bool kVectorSpans = true;

inline __m128i Load8(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store8(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Select8(__m128i m, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// The entries of eight pixels whose 16.16 depth starts at d and grows by s (modulo 2^32).
inline __m128i Entries8(uint32_t d, uint32_t s) {
    const __m128i d0 = _mm_add_epi32(_mm_set1_epi32(int32_t(d)),
                                     _mm_set_epi32(int32_t(3 * s), int32_t(2 * s), int32_t(s), 0));
    const __m128i d1 = _mm_add_epi32(d0, _mm_set1_epi32(int32_t(4 * s)));
    // The upper halves, sign-extended, pack without saturating.
    return _mm_packs_epi32(_mm_srai_epi32(d0, 16), _mm_srai_epi32(d1, 16));
}

// Lane k all ones when bit 31 - k of the row mask is set.
inline __m128i PatternLanes8(uint32_t nMask) {
    const __m128i bits = _mm_set_epi16(0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000,
                                       int16_t(0x8000));
    return _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(int16_t(nMask >> 16)), bits), bits);
}

// The texels at eight byte offsets, gathered in a register: written to memory in halves and
// read back whole they would wait for the stores.
template <typename Offset>
[[gnu::always_inline]] inline __m128i Gather8(const uint8_t* pTex, const Offset* a) {
    __m128i v = _mm_cvtsi32_si128(ReadTexel(pTex, size_t(a[0])));
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[1])), 1);
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[2])), 2);
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[3])), 3);
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[4])), 4);
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[5])), 5);
    v = _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[6])), 6);
    return _mm_insert_epi16(v, ReadTexel(pTex, size_t(a[7])), 7);
}

// ShadeTexel of eight texels, each channel times f / 32 (f = row + 1; 32 leaves it as it is).
inline __m128i ShadeTexels8(__m128i tex, __m128i f) {
    const __m128i r = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(tex, 11), f), 5);
    const __m128i g = _mm_srli_epi16(
        _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(tex, 5), _mm_set1_epi16(63)), f), 5);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(tex, _mm_set1_epi16(31)), f), 5);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, 11), _mm_slli_epi16(g, 5)), b);
}

// Whether all eight entries from d on fail the depth test against the stored ones.
[[gnu::always_inline]] inline bool AllBehind8(const uint16_t* pz, uint32_t d, uint32_t s) {
    const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
    return _mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(Entries8(d, s), bias),
                                             _mm_xor_si128(Load8(pz), bias))) == 0;
}

// Eight pixels from the texels at byte offsets aOff; the key tests the texels before they are
// shaded. Eight pixels that all fail the depth test or the pattern read no texel.
template <bool bDepth, bool bPattern, int kKey, typename Offset>
[[gnu::always_inline]] inline void PlaceTexels8(const uint8_t* pTex, const Offset* aOff,
                                                uint16_t* pc, uint16_t* pz, uint32_t d,
                                                uint32_t s, uint32_t nMask, uint32_t nShadeRow) {
    if constexpr (!bDepth && kKey == 0) {
        Store8(pc, Gather8(pTex, aOff));
        return;
    }
    __m128i draw = _mm_set1_epi16(-1);
    __m128i e, z;
    if constexpr (bDepth) {
        e = Entries8(d, s);
        z = Load8(pz);
        const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
        draw = _mm_cmpgt_epi16(_mm_xor_si128(e, bias), _mm_xor_si128(z, bias));
    }
    if constexpr (bPattern) draw = _mm_and_si128(draw, PatternLanes8(nMask));
    if constexpr (bDepth || bPattern)
        if (_mm_movemask_epi8(draw) == 0) return;
    __m128i tex = Gather8(pTex, aOff);
    if constexpr (kKey != 0) draw = _mm_andnot_si128(_mm_cmpeq_epi16(tex, _mm_setzero_si128()), draw);
    if constexpr (kKey == 2) tex = ShadeTexels8(tex, _mm_set1_epi16(int16_t(nShadeRow + 1)));
    if constexpr (kKey == 3)
        tex = ShadeTexels8(tex, _mm_add_epi16(_mm_srli_epi16(bDepth ? e : Entries8(d, s), 11),
                                              _mm_set1_epi16(1)));
    Store8(pc, Select8(draw, tex, Load8(pc)));
    // A drawn pixel stores its entry; the opaque filler stores every passing one, all drawn.
    if constexpr (bDepth) Store8(pz, Select8(draw, e, z));
}
#else
constexpr bool kVectorSpans = false;
#endif


}  // namespace

// ---- fillers ----

template <int kFlags>
void CSoftRenderer::FillAffine(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                               const uint32_t* pPattern) {
    constexpr bool bDepth = kFlags & kDepthBit;
    constexpr bool bPattern = bDepth && (kFlags & kPatternBit);
    constexpr int kKey = (kFlags >> kKeyShift) & 3;
    constexpr bool bPow2 = kFlags & kPow2Bit;
    constexpr bool bCarryDepth = bDepth || kKey == 3;
    // Only the opaque depth-tested filler without a pattern truncates its depth.
    constexpr bool bTruncDepth = bDepth && !bPattern && kKey == 0;
    constexpr uint32_t nCarried = kCarryX | kCarryU | kCarryV | (bCarryDepth ? kCarryZ : 0);
    const double dOnePixel = bDepth ? 0.5 : 1.0;

    // In 21.11 byte offsets: the texels of a row, a row with its padding, the whole texture.
    const uint64_t nUPeriod = uint64_t(m_nTexWidth) << 12;
    const uint64_t nRowPeriod = uint64_t(m_nTexStride) << 11;
    const uint64_t nTexPeriod = nRowPeriod * uint64_t(m_nTexHeight);
    const uint64_t nUMask = nUPeriod - 1, nVMask = nTexPeriod - 1;
    [[maybe_unused]] const bool bNarrow = nTexPeriod <= uint64_t(1) << 32;
    const uint8_t* pTex = m_pTexBits;
    const auto nTexStride = size_t(m_nTexStride);
    const auto nShadeRow = uint32_t(m_nTexShadeRow);

    int32_t nRow = nY + m_nHalfH;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge<nCarried>(left), StepEdge<nCarried>(right)) {
        CSpan span = SpanOf(left.value.a[kSlotX], right.value.a[kSlotX], m_nHalfW);
        int32_t n = span.nEnd - span.nFirst;
        if (n <= 0) continue;
        double dOffset = double(span.nFirst) + 0.5 - left.value.a[kSlotX];
        CSpanValue u = SpanValue(left, right, kSlotU, dOffset, n, dOnePixel);
        CSpanValue v = SpanValue(left, right, kSlotV, dOffset, n, dOnePixel);
        uint64_t nU = WrapFixed<bPow2>(u.dStart, nUPeriod);
        uint64_t nDU = WrapFixed<bPow2>(u.dStep, nUPeriod);
        uint64_t nV = WrapFixed<bPow2>(v.dStart, nTexPeriod);
        uint64_t nDV = WrapFixed<bPow2>(v.dStep, nTexPeriod);
        uint32_t d = 0, s = 0;
        if constexpr (bCarryDepth) {
            int64_t nStart, nStep;
            DepthOfSpan(SpanValue(left, right, kSlotZ, dOffset, n, dOnePixel), n, bTruncDepth,
                        nStart, nStep);
            d = uint32_t(nStart);
            s = uint32_t(nStep);
        }
        size_t nOffset = size_t(nRow) * size_t(m_nStride) + 2 * size_t(span.nFirst + m_nHalfW);
        auto* pc = reinterpret_cast<uint16_t*>(m_pBits + nOffset);
        [[maybe_unused]] auto* pz =
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_pDepth) + nOffset);
        uint32_t nMask = 0;
        if constexpr (bPattern) nMask = RowMask(pPattern, nRow, int64_t(nOffset / 2));
#if defined(__SSE2__)
        if (kVectorSpans && !m_bPlainSpans && n >= 8) {
            if (bPow2 && bNarrow) {
                // Offsets of eight pixels in 32-bit lanes: the masks divide 2^32, so the sums
                // wrap alike. The last block of a span overlaps the one before it; drawing a
                // pixel twice leaves it as once (its entry then fails, its texel is the same).
                const __m128i uMask = _mm_set1_epi32(int32_t(nUMask));
                const __m128i vMask = _mm_set1_epi32(int32_t(nVMask & ~nUMask));
                const __m128i du4 = _mm_set1_epi32(int32_t(4 * nDU));
                const __m128i dv4 = _mm_set1_epi32(int32_t(4 * nDV));
                const __m128i even = _mm_set1_epi32(~1);
                auto block = [&](uint64_t u0, uint64_t v0, uint32_t d0, uint32_t nMask0,
                                 uint16_t* pc0, uint16_t* pz0) __attribute__((always_inline)) {
                    const auto u32 = uint32_t(u0), v32 = uint32_t(v0);
                    const auto du = uint32_t(nDU), dv = uint32_t(nDV);
                    const __m128i ua = _mm_set_epi32(int32_t(u32 + 3 * du), int32_t(u32 + 2 * du),
                                                     int32_t(u32 + du), int32_t(u32));
                    const __m128i va = _mm_set_epi32(int32_t(v32 + 3 * dv), int32_t(v32 + 2 * dv),
                                                     int32_t(v32 + dv), int32_t(v32));
                    const __m128i ub = _mm_add_epi32(ua, du4), vb = _mm_add_epi32(va, dv4);
                    alignas(16) uint32_t aOff[8];
                    auto offsets = [&](__m128i uv, __m128i vv) {
                        return _mm_and_si128(
                            _mm_srli_epi32(_mm_or_si128(_mm_and_si128(uv, uMask),
                                                        _mm_and_si128(vv, vMask)),
                                           11),
                            even);
                    };
                    _mm_store_si128(reinterpret_cast<__m128i*>(aOff), offsets(ua, va));
                    _mm_store_si128(reinterpret_cast<__m128i*>(aOff + 4), offsets(ub, vb));
                    PlaceTexels8<bDepth, bPattern, kKey>(pTex, aOff, pc0, pz0, d0, s, nMask0,
                                                         nShadeRow);
                };
                for (; n >= 8; n -= 8, pc += 8, pz += 8, d += 8 * s) {
                    block(nU, nV, d, nMask, pc, pz);
                    nU = (nU + 8 * nDU) & nUMask;
                    nV = (nV + 8 * nDV) & nVMask;
                    if constexpr (bPattern) nMask = std::rotl(nMask, 8);
                }
                if (n > 0) {
                    const uint32_t b = 8 - uint32_t(n);
                    block((nU - b * nDU) & nUMask, (nV - b * nDV) & nVMask, d - b * s,
                          std::rotr(nMask, int(b)), pc - b, pz - b);
                    n = 0;
                }
            } else {
                for (; n >= 8; n -= 8, pc += 8, pz += 8, d += 8 * s) {
                    size_t aOff[8];
                    for (size_t& nAt : aOff) {
                        if constexpr (bPow2) {
                            nAt = (((nV & ~nUMask) | nU) >> 11) & ~uint64_t(1);
                            nU = (nU + nDU) & nUMask;
                            nV = (nV + nDV) & nVMask;
                        } else {
                            nAt = (nV / nRowPeriod) * nTexStride + ((nU >> 11) & ~uint64_t(1));
                            nU += nDU;
                            if (nU >= nUPeriod) nU -= nUPeriod;
                            nV += nDV;
                            if (nV >= nTexPeriod) nV -= nTexPeriod;
                        }
                    }
                    PlaceTexels8<bDepth, bPattern, kKey>(pTex, aOff, pc, pz, d, s, nMask,
                                                         nShadeRow);
                    if constexpr (bPattern) nMask = std::rotl(nMask, 8);
                }
            }
        }
#endif
        for (; n > 0; --n, ++pc, d += s) {
            uint64_t nTexOffset;
            if constexpr (bPow2) {
                nTexOffset = (((nV & ~nUMask) | nU) >> 11) & ~uint64_t(1);
                nU = (nU + nDU) & nUMask;
                nV = (nV + nDV) & nVMask;
            } else {
                nTexOffset = (nV / nRowPeriod) * nTexStride + ((nU >> 11) & ~uint64_t(1));
                nU += nDU;
                if (nU >= nUPeriod) nU -= nUPeriod;
                nV += nDV;
                if (nV >= nTexPeriod) nV -= nTexPeriod;
            }
            if constexpr (bDepth) {
                uint16_t* pEntry = pz++;
                auto e = uint16_t(d >> 16);
                if (e <= *pEntry) {
                    if constexpr (bPattern) nMask = std::rotl(nMask, 1);
                    continue;
                }
                if constexpr (bPattern) {
                    bool bOn = nMask & 0x80000000u;
                    nMask = std::rotl(nMask, 1);
                    if (!bOn) continue;
                }
                if constexpr (kKey == 0) {
                    *pEntry = e;  // stored before the texel is read
                    *pc = ReadTexel(pTex, nTexOffset);
                } else if (PlaceTexel<kKey>(ReadTexel(pTex, nTexOffset), d, nShadeRow, pc)) {
                    *pEntry = e;
                }
            } else {
                PlaceTexel<kKey>(ReadTexel(pTex, nTexOffset), d, nShadeRow, pc);
            }
        }
    }
}

template <int kFlags>
void CSoftRenderer::FillPerspective(int32_t nY, int32_t nRows, RasterEdge& left,
                                    RasterEdge& right, const uint32_t*) {
    constexpr bool bDepth = kFlags & kDepthBit;
    constexpr int kKey = (kFlags >> kKeyShift) & 3;
    constexpr bool bPow2 = kFlags & kPow2Bit;
    constexpr bool bCarryDepth = bDepth || kKey == 3;
    constexpr uint32_t nCarried =
        kCarryX | kCarryU | kCarryV | kCarryQ | (bCarryDepth ? kCarryZ : 0);
    const double dOnePixel = bDepth ? 0.5 : 1.0;

    const uint8_t* pTex = m_pTexBits;
    const auto nTexStride = size_t(m_nTexStride);
    const int32_t nTexWidth = m_nTexWidth, nTexHeight = m_nTexHeight;
    const auto nShadeRow = uint32_t(m_nTexShadeRow);

    int32_t nRow = nY + m_nHalfH;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge<nCarried>(left), StepEdge<nCarried>(right)) {
        CSpan span = SpanOf(left.value.a[kSlotX], right.value.a[kSlotX], m_nHalfW);
        int32_t n = span.nEnd - span.nFirst;
        if (n <= 0) continue;
        double dOffset = double(span.nFirst) + 0.5 - left.value.a[kSlotX];
        CSpanValue u = SpanValue(left, right, kSlotU, dOffset, n, dOnePixel);
        CSpanValue v = SpanValue(left, right, kSlotV, dOffset, n, dOnePixel);
        CSpanValue q = SpanValue(left, right, kSlotQ, dOffset, n, dOnePixel);
        uint32_t d = 0, s = 0;
        if constexpr (bCarryDepth) {
            int64_t nStart, nStep;
            DepthOfSpan(SpanValue(left, right, kSlotZ, dOffset, n, dOnePixel), n, false, nStart,
                        nStep);
            d = uint32_t(nStart);
            s = uint32_t(nStep);
        }
        size_t nOffset = size_t(nRow) * size_t(m_nStride) + 2 * size_t(span.nFirst + m_nHalfW);
        auto* pc = reinterpret_cast<uint16_t*>(m_pBits + nOffset);
        [[maybe_unused]] auto* pz =
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_pDepth) + nOffset);
        int32_t k = 0;
#if defined(__SSE2__)
        if (kVectorSpans && !m_bPlainSpans && n >= 8) {
            // Pixel k of the span onwards; the last block overlaps the one before it, which
            // leaves every pixel as one pass would.
            auto block = [&](int32_t k) __attribute__((always_inline)) {
                const uint32_t dk = d + uint32_t(k) * s;
                // Eight pixels behind what is drawn need no division.
                if constexpr (bDepth)
                    if (AllBehind8(pz + k, dk, s)) return;
                alignas(16) int32_t aCol[8], aRow[8];
                const __m128i aSize[2] = {_mm_set1_epi32(nTexWidth), _mm_set1_epi32(nTexHeight)};
                for (int j = 0; j < 8; j += 2) {
                    // The plain loop's expressions, two pixels at once: each operation rounds
                    // alike, and the division is exact in both.
                    const __m128d kk = _mm_set_pd(double(k + j + 1), double(k + j));
                    const __m128d t = _mm_div_pd(
                        _mm_set1_pd(1.0),
                        _mm_add_pd(_mm_set1_pd(q.dStart), _mm_mul_pd(kk, _mm_set1_pd(q.dStep))));
                    const __m128d cu = _mm_mul_pd(
                        _mm_add_pd(_mm_set1_pd(u.dStart), _mm_mul_pd(kk, _mm_set1_pd(u.dStep))), t);
                    const __m128d cv = _mm_mul_pd(
                        _mm_add_pd(_mm_set1_pd(v.dStart), _mm_mul_pd(kk, _mm_set1_pd(v.dStep))), t);
                    // Truncated; INT32_MIN stands for anything outside the 32-bit range, NaN
                    // included, which the plain wrap takes.
                    const __m128i ci = _mm_cvttpd_epi32(cu), ri = _mm_cvttpd_epi32(cv);
                    const __m128i both = _mm_unpacklo_epi64(ci, ri);
                    const __m128i out = _mm_cmpeq_epi32(both, _mm_set1_epi32(INT32_MIN));
                    // Columns and rows within the texture need no wrap, and in a texture of
                    // power-of-two sides a mask is the wrap.
                    const __m128i inside = _mm_and_si128(
                        _mm_cmpgt_epi32(both, _mm_set1_epi32(-1)),
                        _mm_cmpgt_epi32(_mm_unpacklo_epi64(aSize[0], aSize[1]), both));
                    if (_mm_movemask_epi8(inside) == 0xFFFF) {
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(aCol + j), ci);
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(aRow + j), ri);
                    } else if (bPow2 && _mm_movemask_epi8(out) == 0) {
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(aCol + j),
                                         _mm_and_si128(ci, _mm_sub_epi32(aSize[0], _mm_set1_epi32(1))));
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(aRow + j),
                                         _mm_and_si128(ri, _mm_sub_epi32(aSize[1], _mm_set1_epi32(1))));
                    } else {
                        alignas(16) double adU[2], adV[2];
                        _mm_store_pd(adU, cu);
                        _mm_store_pd(adV, cv);
                        for (int h = 0; h < 2; ++h) {
                            aCol[j + h] = WrapIndex<bPow2>(adU[h], nTexWidth);
                            aRow[j + h] = WrapIndex<bPow2>(adV[h], nTexHeight);
                        }
                    }
                }
                size_t aOff[8];
                for (int h = 0; h < 8; ++h)
                    aOff[h] = size_t(aRow[h]) * nTexStride + 2 * size_t(aCol[h]);
                PlaceTexels8<bDepth, false, kKey>(pTex, aOff, pc + k, pz + k, dk, s, 0, nShadeRow);
            };
            for (; k + 8 <= n; k += 8) block(k);
            if (k < n) block(n - 8);
            k = n;
            pc += n;
            pz += n;
            d += uint32_t(n) * s;
        }
#endif
        for (; k < n; ++k, ++pc, ++pz, d += s) {
            if constexpr (bDepth)
                if (uint16_t(d >> 16) <= *pz) continue;
            double t = 1.0 / (q.dStart + k * q.dStep);
            int32_t nCol = WrapIndex<bPow2>((u.dStart + k * u.dStep) * t, nTexWidth);
            int32_t nTexRow = WrapIndex<bPow2>((v.dStart + k * v.dStep) * t, nTexHeight);
            uint16_t nTexel = ReadTexel(pTex, size_t(nTexRow) * nTexStride + 2 * size_t(nCol));
            if (PlaceTexel<kKey>(nTexel, d, nShadeRow, pc))
                if constexpr (bDepth) *pz = uint16_t(d >> 16);
        }
    }
}

namespace {

template <size_t... I>
constexpr std::array<CSoftRenderer::SpanFiller, sizeof...(I)> AffineFillers(
    std::index_sequence<I...>) {
    return {&CSoftRenderer::FillAffine<int(I)>...};
}
template <size_t... I>
constexpr std::array<CSoftRenderer::SpanFiller, sizeof...(I)> PerspectiveFillers(
    std::index_sequence<I...>) {
    // Perspective spans take no pattern.
    return {&CSoftRenderer::FillPerspective<int(I) & ~kPatternBit>...};
}

const auto g_aAffineFillers = AffineFillers(std::make_index_sequence<kFillerKinds>());
const auto g_aPerspectiveFillers = PerspectiveFillers(std::make_index_sequence<kFillerKinds>());

// The key and shading bits of a texture mode; unknown modes draw keyed.
int KeyKind(int32_t nMode, int32_t& nShadeRow) {
    nShadeRow = 31;
    if (nMode == kTexOpaque) return 0;
    if (nMode == kTexKeyedDepthShade) return 3;
    if (nMode >= kTexShadeRowBase && nMode < kTexShadeRowBase + 31) {
        nShadeRow = nMode - kTexShadeRowBase;
        return 2;
    }
    return 1;
}

}  // namespace

void CSoftRenderer::FillAffineSpans(int32_t nY, int32_t nRows, RasterEdge& left,
                                    RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[m_bTexPow2 ? kPow2Bit : 0])(nY, nRows, left, right, pPattern);
}
void CSoftRenderer::FillAffineSpansKey(int32_t nY, int32_t nRows, RasterEdge& left,
                                       RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[(m_bTexPow2 ? kPow2Bit : 0) | 1 << kKeyShift])(nY, nRows, left,
                                                                            right, pPattern);
}
void CSoftRenderer::FillAffineSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left,
                                         RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[(m_bTexPow2 ? kPow2Bit : 0) | kDepthBit])(nY, nRows, left, right,
                                                                       pPattern);
}
void CSoftRenderer::FillAffineSpansDepthPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                                RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[(m_bTexPow2 ? kPow2Bit : 0) | kDepthBit | kPatternBit])(
        nY, nRows, left, right, pPattern);
}
void CSoftRenderer::FillAffineSpansDepthKey(int32_t nY, int32_t nRows, RasterEdge& left,
                                            RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[(m_bTexPow2 ? kPow2Bit : 0) | kDepthBit | 1 << kKeyShift])(
        nY, nRows, left, right, pPattern);
}
void CSoftRenderer::FillAffineSpansDepthKeyPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                                   RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aAffineFillers[(m_bTexPow2 ? kPow2Bit : 0) | kDepthBit | kPatternBit |
                             1 << kKeyShift])(nY, nRows, left, right, pPattern);
}
void CSoftRenderer::FillPerspectiveSpans(int32_t nY, int32_t nRows, RasterEdge& left,
                                         RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aPerspectiveFillers[m_bTexPow2 ? kPow2Bit : 0])(nY, nRows, left, right, pPattern);
}
void CSoftRenderer::FillPerspectiveSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left,
                                              RasterEdge& right, const uint32_t* pPattern) {
    (this->*g_aPerspectiveFillers[(m_bTexPow2 ? kPow2Bit : 0) | kDepthBit])(nY, nRows, left,
                                                                            right, pPattern);
}

// ---- entry points ----

bool CSoftRenderer::TextureUsable() const {
    return m_pTexBits && m_nTexWidth > 0 && m_nTexHeight > 0 && m_nTexWidth <= kMaxTexSide &&
           m_nTexHeight <= kMaxTexSide && m_nTexStride % 2 == 0 &&
           m_nTexStride >= 2 * m_nTexWidth && m_nTexStride <= 8 * kMaxTexSide;
}

void CSoftRenderer::DrawTexturedPolygon(int32_t nCount, const float* pCorners, const float* pUV,
                                        int32_t nMode, int nDepthTest, const uint32_t* pPattern,
                                        int nPrepared) {
    if (!nPrepared) {
        m_report.nMinX = kRasterNothingDrawn;
        if (!pUV || !TextureUsable()) return;
        if (!BeginPolygon(nCount, pCorners, pUV)) return;
    } else if (!TextureUsable()) {
        m_report.nMinX = kRasterNothingDrawn;
        return;
    }
    int32_t nShadeRow;
    int nKey = KeyKind(nMode, nShadeRow);
    m_nTexShadeRow = nShadeRow;
    const bool bDepth = nDepthTest != 0;
    // Shading by depth needs the depth of every pixel, with the test or without.
    if (!ProjectPolygon(bDepth || nKey == 3, ETexMap::Affine)) return;
    if (!bDepth) {
        m_nDepthLow = 0xFFFFFFFF;
        m_nDepthHigh = 0;
    }
    m_bTexPow2 = m_nTexStride == 2 * m_nTexWidth && std::has_single_bit(uint32_t(m_nTexWidth)) &&
                 std::has_single_bit(uint32_t(m_nTexHeight));
    int nKind = (bDepth ? kDepthBit : 0) | (bDepth && pPattern ? kPatternBit : 0) |
                nKey << kKeyShift | (m_bTexPow2 ? kPow2Bit : 0);
    uint32_t nCarried = kCarryX | kCarryU | kCarryV | (bDepth || nKey == 3 ? kCarryZ : 0);
    WalkEdges(g_aAffineFillers[size_t(nKind)], nCarried, false, pPattern);
}

void CSoftRenderer::DrawPerspectivePolygon(int32_t nCount, const float* pCorners,
                                           const float* pUV, int32_t nMode, int nDepthTest,
                                           const uint32_t* pPattern) {
    m_report.nMinX = kRasterNothingDrawn;
    if (!pUV || !TextureUsable()) return;
    if (!BeginPolygon(nCount, pCorners, pUV)) return;
    const RasterVertex* v = m_poly.v;
    double m = 0.05 * std::min({v[0].a[kSlotZ], v[1].a[kSlotZ], v[2].a[kSlotZ]});
    if (std::fabs(v[0].a[kSlotW] - v[1].a[kSlotW]) < m &&
        std::fabs(v[2].a[kSlotW] - v[1].a[kSlotW]) < m) {
        DrawTexturedPolygon(nCount, pCorners, pUV, nMode, nDepthTest, pPattern, 1);
        return;
    }
    int32_t nShadeRow;
    int nKey = KeyKind(nMode, nShadeRow);
    m_nTexShadeRow = nShadeRow;
    const bool bDepth = nDepthTest != 0;
    if (!ProjectPolygon(bDepth || nKey == 3, ETexMap::Perspective)) return;
    if (!bDepth) {
        m_nDepthLow = 0xFFFFFFFF;
        m_nDepthHigh = 0;
    }
    m_bTexPow2 = std::has_single_bit(uint32_t(m_nTexWidth)) &&
                 std::has_single_bit(uint32_t(m_nTexHeight));
    int nKind = (bDepth ? kDepthBit : 0) | nKey << kKeyShift | (m_bTexPow2 ? kPow2Bit : 0);
    uint32_t nCarried =
        kCarryX | kCarryU | kCarryV | kCarryQ | (bDepth || nKey == 3 ? kCarryZ : 0);
    WalkEdges(g_aPerspectiveFillers[size_t(nKind)], nCarried, false, nullptr);
}
