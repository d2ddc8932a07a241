/*
 * Draws a textured polygon into the rasteriser's own colour and depth buffers. DrawReference
 * settles the mapping, the depth use and the mode, keeps them in members, and hands FillReference
 * to the inherited WalkEdges. FillReference walks a block of rows, calling FillRow for each one
 * and then stepping both edges. FillRow turns the two edge values into a start and a step, then
 * tests, samples, shades and writes pixel by pixel. The m_nRef and m_bRef members must therefore
 * be set before WalkEdges runs.
 */
#pragma once

// Slow textured span filling written pixel by pixel from the rules alone, on the rasteriser's
// own set-up and edge walk, for the differential tests: every value at the first pixel's centre
// and then start + i x step, every texel address computed from scratch and wrapped into the
// texture, no fast paths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/raster/SoftRenderer.h"

namespace rastertest {

class CReferenceRenderer : public CSoftRenderer {
public:
    // What DrawTexturedPolygon (bPerspective false) or DrawPerspectivePolygon draws.
    void DrawReference(int32_t nCount, const float* pCorners, const float* pUV, int32_t nMode,
                       int nDepthTest, const uint32_t* pPattern, bool bPerspective) {
        // Set before the early returns, so that a rejected polygon also reports that nothing was
        // drawn.
        m_report.nMinX = kRasterNothingDrawn;
        m_bOutOfRange = false;
        if (!pUV || !TextureUsable()) return;
        if (!BeginPolygon(nCount, pCorners, pUV)) return;
        // Perspective is dropped when w hardly varies over the first three corners: with a
        // smallest z of 100 the limit m is 5, so w of 200, 203 and 204 gives differences of 3 and
        // 1 and the affine path is taken.
        if (bPerspective) {
            const RasterVertex* v = m_poly.v;
            double m = 0.05 * std::min({v[0].a[kSlotZ], v[1].a[kSlotZ], v[2].a[kSlotZ]});
            if (std::fabs(v[0].a[kSlotW] - v[1].a[kSlotW]) < m &&
                std::fabs(v[2].a[kSlotW] - v[1].a[kSlotW]) < m)
                bPerspective = false;
        }
        m_bRefPerspective = bPerspective;
        m_bRefDepth = nDepthTest != 0;
        m_nRefMode = nMode;
        bool bShadeByDepth = nMode == kTexKeyedDepthShade;
        if (!ProjectPolygon(m_bRefDepth || bShadeByDepth,
                            bPerspective ? ETexMap::Perspective : ETexMap::Affine))
            return;
        // An untested polygon leaves an empty depth range, low end above high end, even when z was
        // projected for the shading.
        if (!m_bRefDepth) {
            m_nDepthLow = 0xFFFFFFFF;
            m_nDepthHigh = 0;
        }
        // One bit for each slot that holds a value here; FillReference steps just these, and
        // FillRow reads z only if its bit is set.
        uint32_t nCarried = 1u << kSlotX | 1u << kSlotU | 1u << kSlotV;
        if (bPerspective) nCarried |= 1u << kSlotQ;
        if (m_bRefDepth || bShadeByDepth) nCarried |= 1u << kSlotZ;
        m_nRefCarried = nCarried;
        // The cast to a base member pointer holds because the object WalkEdges runs on is a
        // CReferenceRenderer.
        WalkEdges(static_cast<SpanFiller>(&CReferenceRenderer::FillReference), nCarried, false,
                  pPattern);
    }

    // Set when a span's depth left the 32-bit range; the real fillers hold it, this one not.
    bool m_bOutOfRange = false;

private:
    // The remainder is never negative for a positive n: -3 mod 8 goes -3, 5, 5. A plain % would
    // index in front of the texture.
    static int64_t FloorMod(int64_t a, int64_t n) { return ((a % n) + n) % n; }

    // 0 opaque, 1 keyed, else keyed and shaded through the row.
    int ShadeRow(uint32_t nEntry) const {
        // -1 means neither key nor shading; 0 to 31 means texel 0 is skipped, and 31 leaves the
        // colour as it is.
        if (m_nRefMode == kTexOpaque) return -1;
        if (m_nRefMode == kTexKeyedDepthShade) return int(nEntry / 2048);
        if (m_nRefMode >= kTexShadeRowBase && m_nRefMode < kTexShadeRowBase + 32)
            return m_nRefMode - kTexShadeRowBase;
        return 31;
    }

    // Row and column must already be wrapped; the stride counts bytes and a texel takes two.
    uint16_t Texel(int64_t nRow, int64_t nCol) const {
        uint16_t t;
        std::memcpy(&t, m_pTexBits + nRow * m_nTexStride + 2 * nCol, 2);
        return t;
    }

    // The texel of affine 21.11 byte offsets u, v: the row of v, the column of u, both tiled.
    uint16_t AffineTexel(int64_t u, int64_t v) const {
        // A byte is 2048 units. With a stride of 128 bytes a row is 262144 units, so v = 600000
        // lies in row 2; u = 10240 is byte 5, column 2. The column wraps at the width and not at
        // the stride, so row padding is never sampled.
        int64_t nRowBytes = int64_t(m_nTexStride) << 11;
        int64_t nRow = FloorMod(v, nRowBytes * m_nTexHeight) / nRowBytes;
        int64_t nCol = (FloorMod(u, int64_t(m_nTexWidth) << 12) >> 11) / 2;
        return Texel(nRow, nCol);
    }

    uint16_t PerspectiveTexel(double u, double v, double q) const {
        // Truncation comes before the wrap, so a quotient of -0.5 gives column 0 and not the last
        // column.
        double t = 1.0 / q;
        auto nCol = int64_t(std::trunc(u * t)), nRow = int64_t(std::trunc(v * t));
        return Texel(FloorMod(nRow, m_nTexHeight), FloorMod(nCol, m_nTexWidth));
    }

    void FillReference(int32_t nY, int32_t nRows, RasterEdge& left, RasterEdge& right,
                       const uint32_t* pPattern) {
        for (int32_t i = 0; i < nRows; ++i) {
            FillRow(nY + i, left, right, pPattern);
            for (int k = 0; k < kRasterSlots; ++k)
                if (m_nRefCarried & (1u << k)) {
                    left.value.a[k] += left.step.a[k];
                    right.value.a[k] += right.step.a[k];
                }
        }
    }

    void FillRow(int32_t y, const RasterEdge& left, const RasterEdge& right,
                 const uint32_t* pPattern) {
        const double xl = left.value.a[kSlotX], xr = right.value.a[kSlotX];
        auto round = [](double d) { return int32_t(std::nearbyint(d)); };
        // Clamping first keeps the conversion to int in range. The end is exclusive: edges at 2.3
        // and 5.2 give pixels 2, 3 and 4, with an offset of 0.2 to the first centre.
        int32_t nFirst = round(std::clamp(xl, -double(m_nHalfW), double(m_nHalfW)));
        int32_t nEnd = round(std::clamp(xr, -double(m_nHalfW), double(m_nHalfW)));
        int32_t n = nEnd - nFirst;
        // Past this line xr is greater than xl, so the divisions below have a divisor above zero.
        if (n <= 0) return;
        const double dOffset = nFirst + 0.5 - xl;
        // Start at the first pixel's centre; a one-pixel span moves by the offset times the end
        // difference, half of it when the depth is tested.
        auto start = [&](int k) {
            double l = left.value.a[k], r = right.value.a[k];
            if (n == 1) return l + dOffset * (r - l) * (m_bRefDepth ? 0.5 : 1.0);
            return l + dOffset * ((r - l) / (xr - xl));
        };
        auto step = [&](int k) {
            return n == 1 ? 0.0 : (right.value.a[k] - left.value.a[k]) / (xr - xl);
        };
        const bool bPattern = m_bRefDepth && pPattern && !m_bRefPerspective;
        // Only the opaque, affine, depth-tested fill without a pattern truncates its depth; the
        // others round, so 1000.7 becomes 1000 here and 1001 there.
        const bool bTruncDepth = m_bRefDepth && !bPattern && m_nRefMode == kTexOpaque &&
                                 !m_bRefPerspective;
        auto toInt = [&](double d, bool bTrunc) {
            return bTrunc ? int64_t(std::trunc(d)) : int64_t(std::nearbyint(d));
        };
        int64_t z0 = 0, dz = 0;
        if (m_nRefCarried & (1u << kSlotZ)) {
            z0 = toInt(start(kSlotZ), bTruncDepth);
            dz = toInt(step(kSlotZ), bTruncDepth);
        }
        int64_t u0 = toInt(start(kSlotU), true), du = toInt(step(kSlotU), true);
        int64_t v0 = toInt(start(kSlotV), true), dv = toInt(step(kSlotV), true);
        const int32_t nRow = y + m_nHalfH;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t nCol = nFirst + j + m_nHalfW;
            const size_t nIndex = size_t(nRow) * size_t(m_nStride) / 2 + size_t(nCol);
            int64_t z = z0 + j * dz;
            // A depth set to 0 can't pass the greater-than test below; without a depth test the
            // pixel is still drawn.
            if (z < 0 || z > 0xFFFFFFFFLL) {
                m_bOutOfRange = true;
                z = 0;
            }
            auto nEntry = uint32_t(z >> 16);
            uint16_t* pz = m_pDepth + nIndex;
            uint16_t* pc = reinterpret_cast<uint16_t*>(m_pBits) + nIndex;
            // A larger entry is nearer, and an equal one keeps the pixel already there.
            if (m_bRefDepth && !(nEntry > *pz)) continue;
            if (bPattern && !((pPattern[nRow & 31] >> (31 - nIndex % 32)) & 1)) continue;
            uint16_t t = m_bRefPerspective
                             ? PerspectiveTexel(start(kSlotU) + j * step(kSlotU),
                                                start(kSlotV) + j * step(kSlotV),
                                                start(kSlotQ) + j * step(kSlotQ))
                             : AffineTexel(u0 + j * du, v0 + j * dv);
            int nShade = ShadeRow(nEntry);
            if (nShade >= 0) {
                // Leaving here also skips the depth write, so holes in a keyed texture don't hide
                // what is drawn later.
                if (t == 0) continue;
                if (nShade < 31) {
                    // Each channel is scaled by (shade + 1) / 32: shade 15 turns 0xFFFF into
                    // 0x7BEF.
                    uint32_t f = uint32_t(nShade) + 1;
                    t = uint16_t(((t >> 11) * f >> 5) << 11 | ((t >> 5 & 63) * f >> 5) << 5 |
                                 (t & 31) * f >> 5);
                }
            }
            *pc = t;
            if (m_bRefDepth) *pz = uint16_t(nEntry);
        }
    }

    bool m_bRefPerspective = false;
    bool m_bRefDepth = false;
    int32_t m_nRefMode = 0;
    uint32_t m_nRefCarried = 0;
};

}  // namespace rastertest
