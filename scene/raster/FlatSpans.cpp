// The span fillers of flat faces. Per pixel everything is integer: 16.16 depth values and, on
// the path without depth, 13.19 edge x.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/SpanSetUp.h"

namespace {

using rasterspan::CSpan;
using rasterspan::RowMask;
using rasterspan::SpanDepth;
using rasterspan::SpanOf;
using rasterspan::Store32;

// One span of the flat colour; from 7 pixels on, two pixels per store after a 4-byte boundary.
inline void FillRun(uint16_t* p, int32_t n, uint32_t nColour32) {
    const auto c = uint16_t(nColour32);
    if (n < 7) {
        while (n-- > 0) *p++ = c;
        return;
    }
    if (reinterpret_cast<uintptr_t>(p) & 2) {
        *p++ = c;
        --n;
    }
    for (; n >= 2; n -= 2, p += 2) Store32(p, nColour32);
    if (n) *p = c;
}

// The scissor box cuts rows and spans without changing the values the pixels left get: a span
// keeps the depth its own first pixel would have reached by stepping.
inline bool ScissorRow(const RasterRect& box, int32_t nY) {
    return nY >= box.nMinY && nY <= box.nMaxY;
}
inline bool ScissorSpan(const RasterRect& box, CSpan& span, int32_t& n, uint32_t& d,
                        uint32_t s) {
    const int32_t nSkip = std::max(0, box.nMinX - span.nFirst);
    const int32_t nEnd = std::min(span.nEnd, box.nMaxX + 1);
    if (span.nFirst + nSkip >= nEnd) return false;
    d += uint32_t(nSkip) * s;
    span.nFirst += nSkip;
    n = nEnd - span.nFirst;
    return true;
}

inline void StepEdge(RasterEdge& e) {
    e.value.a[kSlotX] += e.step.a[kSlotX];
    e.value.a[kSlotZ] += e.step.a[kSlotZ];
}

}  // namespace

void CSoftRenderer::FillFlatSpans(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                                  const uint32_t*) {
    const int64_t nWidth = 2 * int64_t(m_nHalfW);
    uint8_t* pRow = m_pBits + int64_t(nY + m_nHalfH) * m_nStride;
    for (int32_t i = 0; i < nRows; ++i, pRow += m_nStride) {
        int64_t nFirst = std::max<int64_t>(left.nFixX >> 19, 0);
        int64_t nEnd = std::min<int64_t>(right.nFixX >> 19, nWidth);
        if (nEnd > nFirst)
            FillRun(reinterpret_cast<uint16_t*>(pRow) + nFirst, int32_t(nEnd - nFirst),
                    m_nColour32);
        left.nFixX += left.nFixStep;
        right.nFixX += right.nFixStep;
    }
}

void CSoftRenderer::FillFlatSpansPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                         RasterEdge& right, const uint32_t* pPattern) {
    const int64_t nWidth = 2 * int64_t(m_nHalfW);
    const auto c = uint16_t(m_nColour32);
    int32_t nRow = nY + m_nHalfH;
    uint8_t* pRow = m_pBits + int64_t(nRow) * m_nStride;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, pRow += m_nStride) {
        int64_t nFirst = std::max<int64_t>(left.nFixX >> 19, 0);
        int64_t nEnd = std::min<int64_t>(right.nFixX >> 19, nWidth);
        uint32_t nMask = RowMask(pPattern, nRow, int64_t(nRow) * (m_nStride / 2) + nFirst);
        auto* p = reinterpret_cast<uint16_t*>(pRow);
        for (int64_t x = nFirst; x < nEnd; ++x, nMask = std::rotl(nMask, 1))
            if (nMask & 0x80000000u) p[x] = c;
        left.nFixX += left.nFixStep;
        right.nFixX += right.nFixStep;
    }
}

void CSoftRenderer::FillFlatSpansDepth(int32_t nY, int32_t nRows, RasterEdge& left,
                                       RasterEdge& right, const uint32_t*) {
    const auto c = uint16_t(m_nColour32);
    const uint32_t c32 = m_nColour32;
    int32_t nRow = nY + m_nHalfH;
    const bool bScissor = m_bScissorBox;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge(left), StepEdge(right)) {
        if (bScissor && !ScissorRow(m_scissorBox, nY + i)) continue;
        CSpan span = SpanOf(left.value.a[kSlotX], right.value.a[kSlotX], m_nHalfW);
        int32_t n = span.nEnd - span.nFirst;
        if (n <= 0) continue;
        int64_t nStart, nStep;
        SpanDepth(left, right, span.nFirst, n, nStart, nStep);
        // Within the clamped range every value fits 32 bits, so the walk wraps nowhere.
        auto d = uint32_t(nStart);
        auto s = uint32_t(nStep);
        if (bScissor && !ScissorSpan(m_scissorBox, span, n, d, s)) continue;
        size_t nOffset = size_t(nRow) * size_t(m_nStride) + 2 * size_t(span.nFirst + m_nHalfW);
        auto* pc = reinterpret_cast<uint16_t*>(m_pBits + nOffset);
        auto* pz = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_pDepth) + nOffset);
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
                    Store32(pc, c32);
                    Store32(pc + 2, c32);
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
}

void CSoftRenderer::FillFlatSpansDepthPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                              RasterEdge& right, const uint32_t* pPattern) {
    const auto c = uint16_t(m_nColour32);
    int32_t nRow = nY + m_nHalfH;
    const bool bScissor = m_bScissorBox;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, StepEdge(left), StepEdge(right)) {
        if (bScissor && !ScissorRow(m_scissorBox, nY + i)) continue;
        CSpan span = SpanOf(left.value.a[kSlotX], right.value.a[kSlotX], m_nHalfW);
        int32_t n = span.nEnd - span.nFirst;
        if (n <= 0) continue;
        int64_t nStart, nStep;
        SpanDepth(left, right, span.nFirst, n, nStart, nStep);
        auto d = uint32_t(nStart);
        auto s = uint32_t(nStep);
        if (bScissor && !ScissorSpan(m_scissorBox, span, n, d, s)) continue;
        int64_t nCol = span.nFirst + m_nHalfW;
        size_t nOffset = size_t(nRow) * size_t(m_nStride) + 2 * size_t(nCol);
        auto* pc = reinterpret_cast<uint16_t*>(m_pBits + nOffset);
        auto* pz = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_pDepth) + nOffset);
        uint32_t nMask = RowMask(pPattern, nRow, int64_t(nRow) * (m_nStride / 2) + nCol);
        for (; n > 0; --n, ++pz, ++pc, d += s, nMask = std::rotl(nMask, 1)) {
            auto e = uint16_t(d >> 16);
            if (e > *pz && (nMask & 0x80000000u)) {
                *pz = e;
                *pc = c;
            }
        }
    }
}
