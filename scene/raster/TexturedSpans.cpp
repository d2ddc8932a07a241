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

inline CSpanValue SpanValue(const RasterEdge& left, const RasterEdge& right, int k,
                            double dOffset, int32_t nCount, double dOnePixel) {
    double l = left.value.a[k], r = right.value.a[k];
    if (nCount > 1) {
        double dStep = (r - l) / (right.value.a[kSlotX] - left.value.a[kSlotX]);
        return {l + dOffset * dStep, dStep};
    }
    return {l + dOffset * (r - l) * dOnePixel, 0.0};
}

// 16.16 depth start and step, held so that no pixel of the span leaves the range of values.
inline void DepthOfSpan(CSpanValue z, int32_t nCount, bool bTruncate, int64_t& nStart,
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
inline uint64_t WrapFixed(double d, uint64_t nPeriod) {
    double t = std::trunc(d);
    if (!(std::fabs(t) < 0x1p62)) {
        if (!std::isfinite(t)) return 0;
        t = std::fmod(t, double(nPeriod));
    }
    if constexpr (bPow2) return uint64_t(int64_t(t)) & (nPeriod - 1);
    int64_t n = int64_t(t) % int64_t(nPeriod);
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

inline void StepEdge(RasterEdge& e, uint32_t nCarried) {
    for (uint32_t m = nCarried; m; m &= m - 1) {
        int k = std::countr_zero(m);
        e.value.a[k] += e.step.a[k];
    }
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
    const uint8_t* pTex = m_pTexBits;
    const auto nTexStride = size_t(m_nTexStride);
    const auto nShadeRow = uint32_t(m_nTexShadeRow);

    int32_t nRow = nY + m_nHalfH;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge(left, nCarried), StepEdge(right, nCarried)) {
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
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge(left, nCarried), StepEdge(right, nCarried)) {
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
        for (int32_t k = 0; k < n; ++k, ++pc, ++pz, d += s) {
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
