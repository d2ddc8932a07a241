// One-pixel lines in 3-D with the depth test: polylines, closed polylines and the outlines of
// faces just drawn. Lines lie 31 depth units nearer than the faces they trace and pass on equal
// entries, so an outline shows over its own face. Every pixel is checked against the window:
// the clip switch is a caller's promise, and coordinates come from rooms and peers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "scene/raster/SoftRenderer.h"

namespace {

constexpr double kLineDepthLift = 31.0 * 65536.0;
// Minor positions and depths are held within this before they become fixed point.
constexpr double kLineCoordLimit = 1 << 30;

uint16_t To565(uint32_t nColour) {
    uint32_t r = nColour & 0xFF, g = (nColour >> 8) & 0xFF, b = (nColour >> 16) & 0xFF;
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

}  // namespace

void CSoftRenderer::LineCorner(int nSlot, const float* pCorner) {
    TransformProjectVertex(m_lineEnd[nSlot & 1], pCorner);
}

void CSoftRenderer::DrawLine(int nFrom, int nTo) {
    if (!m_pBits || !m_pDepth) return;
    const RasterVertex& a = m_lineEnd[nFrom & 1];
    const RasterVertex& b = m_lineEnd[nTo & 1];
    const double wa = a.a[kSlotW], wb = b.a[kSlotW];
    if (wa * wb == 0.0) return;
    double x0 = a.a[kSlotX] / wa, y0 = a.a[kSlotY] / wa, x1 = b.a[kSlotX] / wb,
           y1 = b.a[kSlotY] / wb;
    const double za = a.a[kSlotZ] / wa, zb = b.a[kSlotZ] / wb;
    double d0 = PolygonDepth(za), d1 = PolygonDepth(zb);
    for (double d : {x0, y0, x1, y1, za, zb, d0, d1})
        if (!std::isfinite(d)) return;
    if (m_nClip && (za < -1.0 || za > 1.0 || zb < -1.0 || zb > 1.0)) return;

    // The major axis runs from p0 to p1 increasing; the minor axis is q. The window of each.
    const bool bXMajor = std::fabs(x1 - x0) > std::fabs(y1 - y0);
    double p0 = bXMajor ? x0 : y0, p1 = bXMajor ? x1 : y1;
    double q0 = bXMajor ? y0 : x0, q1 = bXMajor ? y1 : x1;
    if (p1 < p0) {
        std::swap(p0, p1);
        std::swap(q0, q1);
        std::swap(d0, d1);
    }
    const double pMin = bXMajor ? -m_nHalfW : -m_nHalfH, pMax = bXMajor ? m_nHalfW : m_nHalfH;
    const double qMin = bXMajor ? -m_nHalfH : -m_nHalfW, qMax = bXMajor ? m_nHalfH : m_nHalfW;
    const double L = p1 - p0, dq = q1 - q0;
    if (L == 0.0) return;  // a point: both axes empty
    const double f = (bXMajor ? 0.999 : 1.0) / L;
    const double k = dq * f, kd = (d1 - d0) * f;  // per major step

    double first = std::nearbyint(p0);
    double q = q0 + (first + 0.5 - p0) * k;  // at the first pixel's centre
    double d = d0 + (first + 0.5 - p0) * kd;
    auto skip = [&](double n) {
        first += n;
        d += n * kd;
    };
    if (m_nClip) {
        if (p1 < pMin || first > pMax) return;
        if (k >= 0) {
            if (q1 < qMin || !(q < qMax)) return;
            if (q < qMin) {
                skip(std::nearbyint(L * (qMin - q) / dq));
                q = qMin;
            }
            if (q1 > qMax) p1 -= L * (q1 - qMax) / dq;
        } else {
            if (q < qMin || !(q1 < qMax)) return;
            if (!(q < qMax)) {
                skip(std::nearbyint(L * (q - qMax) / -dq));
                q = bXMajor ? qMax - 0.001 : qMax;
            }
            if (q1 < qMin) p1 -= L * (qMin - q1) / -dq;
        }
    }
    // Never outside the window along the major axis, whatever the clip switch promised.
    if (first < pMin) {
        double n = pMin - first;
        first = pMin;
        q += n * k;
        d += n * kd;
    }
    if (p1 > pMax) p1 = bXMajor ? pMax : pMax - 0.001;
    const double end = std::nearbyint(p1);
    if (!(end > first)) return;
    const auto nFirst = int32_t(first), nEnd = int32_t(std::min(end, pMax));

    // Minor position in 32.32 fixed point: x-major rows take its floor, y-major columns the
    // nearest integer. The slope is scaled by 2^30 and shifted left by 2.
    q = std::clamp(q, -kLineCoordLimit, kLineCoordLimit);
    const int64_t nSlope = int64_t(std::trunc(k * 1073741824.0)) * 4;
    int64_t nPos = int64_t(std::floor((bXMajor ? q : q + 0.5) * 4294967296.0));
    double dDepth = std::clamp(d + kLineDepthLift, -kLineCoordLimit * 8, kLineCoordLimit * 8);
    int64_t nDepth = std::llrint(dDepth);
    const int64_t nDepthStep = std::llrint(std::clamp(kd, -4294967296.0, 4294967296.0));

    const uint16_t c = m_nLineColour;
    const int64_t nCols = 2 * int64_t(m_nHalfW), nRows = 2 * int64_t(m_nHalfH);
    for (int32_t p = nFirst; p < nEnd; ++p, nPos += nSlope, nDepth += nDepthStep) {
        int64_t m = nPos >> 32;
        int64_t nCol = (bXMajor ? p : m) + m_nHalfW, nRow = (bXMajor ? m : p) + m_nHalfH;
        if (nCol < 0 || nCol >= nCols || nRow < 0 || nRow >= nRows) continue;
        auto e = uint16_t(std::clamp<int64_t>(nDepth >> 16, 0, 65535));
        size_t nOffset = size_t(nRow) * size_t(m_nStride) + 2 * size_t(nCol);
        auto* pz = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(m_pDepth) + nOffset);
        if (e < *pz) continue;
        *pz = e;
        std::memcpy(m_pBits + nOffset, &c, 2);
    }

    if (m_bLineReport) {
        // The minor positions of the first and last pixels as drawn, so that the report holds
        // every pixel written.
        const int64_t nFirstPos = int64_t(std::floor((bXMajor ? q : q + 0.5) * 4294967296.0));
        const auto qa = int32_t(nFirstPos >> 32);
        const auto qb = int32_t((nFirstPos + int64_t(nEnd - 1 - nFirst) * nSlope) >> 32);
        const int32_t pa = nFirst, pb = nEnd - 1;
        auto extend = [](int32_t& nLow, int32_t& nHigh, int32_t u, int32_t v) {
            nLow = std::min({nLow, u, v});
            nHigh = std::max({nHigh, u, v});
        };
        extend(m_report.nMinX, m_report.nMaxX, bXMajor ? pa : qa, bXMajor ? pb : qb);
        extend(m_report.nMinY, m_report.nMaxY, bXMajor ? qa : pa, bXMajor ? qb : pb);
        auto depthAt = [](double v) {
            return uint32_t(std::clamp(std::nearbyint(v), 0.0, 4294967295.0));
        };
        const uint32_t da = depthAt(d), db = depthAt(d + double(nEnd - 1 - nFirst) * kd);
        m_nDepthLow = std::min({m_nDepthLow, da, db});
        m_nDepthHigh = std::max({m_nDepthHigh, da, db});
    }
}

void CSoftRenderer::DrawLines(int32_t nCount, const float* pCorners, uint32_t nColour,
                              int nReset, bool bClosed) {
    m_nLineColour = To565(nColour);
    m_bLineReport = nReset != 0;
    if (m_bLineReport) {
        m_report.nMinX = m_report.nMinY = 2147483647;
        m_report.nMaxX = m_report.nMaxY = -2147483647 - 1;
    }
    if (!pCorners || nCount < 2) return;
    if (bClosed && nCount >= 3 && m_nCull && IsBackFacing(pCorners)) return;
    LineCorner(0, pCorners);
    for (int32_t i = 1; i < nCount; ++i) {
        LineCorner(i, pCorners + 3 * i);
        DrawLine(i - 1, i);
    }
    if (bClosed) {
        LineCorner(nCount, pCorners);
        DrawLine(nCount - 1, nCount);
    }
}

void CSoftRenderer::DrawClosedPolyline(int32_t nCount, const float* pCorners, uint32_t nColour,
                                       int nReset) {
    DrawLines(nCount, pCorners, nColour, nReset, true);
}

void CSoftRenderer::DrawPolyline(int32_t nCount, const float* pCorners, uint32_t nColour,
                                 int nReset) {
    DrawLines(nCount, pCorners, nColour, nReset, false);
}

void CSoftRenderer::DrawPolygonOutline(int32_t nCount, const float* pCorners, uint32_t nColour) {
    if (m_report.nMinX == kRasterNothingDrawn) return;
    const int32_t nCull = m_nCull, nClip = m_nClip;
    m_nCull = 0;
    if (m_nClipResult == 2) m_nClip = 0;
    DrawClosedPolyline(nCount, pCorners, nColour, 1);
    m_nCull = nCull;
    m_nClip = nClip;
    // Grown by a pixel within the window; a report left inverted stays inverted.
    auto grow = [](int32_t n, int64_t nBy, int64_t nLow, int64_t nHigh) {
        int64_t v = int64_t(n) + nBy;
        if (nBy < 0) return int32_t(std::max(v, nLow));
        return int32_t(std::min(v, nHigh));
    };
    const int64_t hw = m_nHalfW, hh = m_nHalfH;
    m_report.nMinX = grow(m_report.nMinX, -1, -hw, INT32_MAX);
    m_report.nMaxY = grow(m_report.nMaxY, 1, INT32_MIN, hh - 1);
    m_report.nMaxX = grow(m_report.nMaxX, 1, INT32_MIN, hw - 1);
    m_report.nMinY = grow(m_report.nMinY, -1, -hh, INT32_MAX);
}
