// The span fillers of flat faces. Per pixel everything is integer: 16.16 depth values and, on
// the path without depth, 13.19 edge x.
#include <algorithm>
#include <array>
#include <bit>
#include <span>

#include "scene/raster/FlatSpanRows.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/raster/SpanSetUp.h"

namespace {

using rasterspan::CSpan;
using rasterspan::RowMask;
using rasterspan::SpanDepth;
using rasterspan::SpanOf;

// The scissor box cuts rows and spans without changing the values the pixels left get: a span
// keeps the depth its own first pixel would have reached by stepping.
inline bool ScissorRow(const RasterRect& box, int32_t nY) {
    return nY >= box.nMinY && nY <= box.nMaxY;
}
// The pixels of the span that lie in the box: how many to skip at its start and how many are
// left; false when none is.
inline bool ScissorSpan(const RasterRect& box, const CSpan& span, int32_t& nSkip, int32_t& n) {
    nSkip = std::max(0, box.nMinX - span.nFirst);
    const int32_t nEnd = std::min(span.nEnd, box.nMaxX + 1);
    n = nEnd - (span.nFirst + nSkip);
    return n > 0;
}

// The x and depth of both sides, stepped row by row in locals rather than through the edge
// records, which every pixel store might alias; written back when the run is done.
struct CFlatSides {
    double xl, zl, xr, zr;
    double sxl, szl, sxr, szr;

    CFlatSides(const RasterEdge& left, const RasterEdge& right)
        : xl(left.value.a[kSlotX]), zl(left.value.a[kSlotZ]), xr(right.value.a[kSlotX]),
          zr(right.value.a[kSlotZ]), sxl(left.step.a[kSlotX]), szl(left.step.a[kSlotZ]),
          sxr(right.step.a[kSlotX]), szr(right.step.a[kSlotZ]) {}

    void Step() {
        xl += sxl;
        zl += szl;
        xr += sxr;
        zr += szr;
    }
    void Store(RasterEdge& left, RasterEdge& right) const {
        left.value.a[kSlotX] = xl;
        left.value.a[kSlotZ] = zl;
        right.value.a[kSlotX] = xr;
        right.value.a[kSlotZ] = zr;
    }
};

// Both depth-tested flat fillers walk rows the same way: the spans of up to kBatch rows are set
// up, then drawn by draw; with a pattern each span takes its row mask.
constexpr size_t kBatch = 32;

template <typename Draw>
inline void WalkFlatDepthRows(const CSoftRenderer& r, int32_t nY, int32_t nRows,
                              RasterEdge& left, RasterEdge& right, const uint32_t* pPattern,
                              Draw draw) {
    // Copies: draw might write anything the compiler sees, the renderer included.
    int32_t nRow = nY + r.m_nHalfH;
    const int32_t nHalfW = r.m_nHalfW;
    const size_t nStride = size_t(r.m_nStride);
    const bool bScissor = r.m_bScissorBox;
    const RasterRect box = r.m_scissorBox;
    const int64_t nHalfStride = r.m_nStride / 2;
    CFlatSides e(left, right);
    std::array<rasterspan::CDepthSpan, kBatch> batch;
    size_t nBatch = 0;
    for (int32_t i = 0; i < nRows; ++i, ++nRow, e.Step()) {
        if (bScissor && !ScissorRow(box, nY + i)) continue;
        CSpan span = SpanOf(e.xl, e.xr, nHalfW);
        int32_t n = span.nEnd - span.nFirst;
        if (n <= 0) continue;
        int32_t nSkip = 0, nKeep = n;
        if (bScissor && !ScissorSpan(box, span, nSkip, nKeep)) continue;
        int64_t nStart, nStep;
        SpanDepth(e.xl, e.zl, e.xr, e.zr, span.nFirst, n, nStart, nStep);
        // Within the clamped range every value fits 32 bits, so the walk wraps nowhere.
        const auto s = uint32_t(nStep);
        const int64_t nCol = span.nFirst + nSkip + nHalfW;
        rasterspan::CDepthSpan& out = batch[nBatch++];
        out.nOffset = size_t(nRow) * nStride + 2 * size_t(nCol);
        out.n = nKeep;
        out.d = uint32_t(nStart) + uint32_t(nSkip) * s;
        out.s = s;
        out.nMask = pPattern ? RowMask(pPattern, nRow, int64_t(nRow) * nHalfStride + nCol) : 0;
        if (nBatch == kBatch) {
            draw(std::span<const rasterspan::CDepthSpan>(batch.data(), nBatch));
            nBatch = 0;
        }
    }
    if (nBatch) draw(std::span<const rasterspan::CDepthSpan>(batch.data(), nBatch));
    e.Store(left, right);
}

}  // namespace

void CSoftRenderer::FillFlatSpans(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                                  const uint32_t*) {
    const int64_t nWidth = 2 * int64_t(m_nHalfW);
    uint8_t* pRow = m_pBits + int64_t(nY + m_nHalfH) * m_nStride;
    int64_t xl = left.nFixX, xr = right.nFixX;
    const int64_t sl = left.nFixStep, sr = right.nFixStep;
    for (int32_t i = 0; i < nRows; ++i, pRow += m_nStride, xl += sl, xr += sr) {
        int64_t nFirst = std::max<int64_t>(xl >> 19, 0);
        int64_t nEnd = std::min<int64_t>(xr >> 19, nWidth);
        if (nEnd > nFirst)
            rasterspan::FlatRun(reinterpret_cast<uint16_t*>(pRow) + nFirst,
                                int32_t(nEnd - nFirst), m_nColour32);
    }
    left.nFixX = xl;
    right.nFixX = xr;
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
    auto* pDepth = reinterpret_cast<uint8_t*>(m_pDepth);
    WalkFlatDepthRows(*this, nY, nRows, left, right, nullptr,
                      [&](std::span<const rasterspan::CDepthSpan> spans) {
                          rasterspan::FlatDepthSpans(m_pBits, pDepth, spans, m_nColour32);
                      });
}

void CSoftRenderer::FillFlatSpansDepthPattern(int32_t nY, int32_t nRows, RasterEdge& left,
                                              RasterEdge& right, const uint32_t* pPattern) {
    auto* pDepth = reinterpret_cast<uint8_t*>(m_pDepth);
    WalkFlatDepthRows(*this, nY, nRows, left, right, pPattern,
                      [&](std::span<const rasterspan::CDepthSpan> spans) {
                          rasterspan::FlatDepthSpansPattern(m_pBits, pDepth, spans, m_nColour32);
                      });
}
