#pragma once

// A 16-bit bottom-up picture bound to its own rasteriser, with the default frustum and the
// identity view, and readers of its pixels and depth entries by memory column and row.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/image/Dib.h"
#include "scene/raster/SoftRenderer.h"

namespace rastertest {

struct CTarget {
    DIBHandle hDIB;
    std::unique_ptr<CSoftRenderer> pRenderer = std::make_unique<CSoftRenderer>();
    CSoftRenderer& r = *pRenderer;

    CTarget(int32_t nWidth, int32_t nHeight) { Bind(nWidth, nHeight); }

    void Bind(int32_t nWidth, int32_t nHeight) {
        hDIB = DIBCreate(nWidth, nHeight, 16);
        const auto& f = g_adDefaultFrustum;
        r.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
        r.SetTarget(hDIB.Lock(), DIBBits(hDIB.Lock()), 16);
    }

    uint8_t* Bits() { return DIBBits(hDIB.Lock()); }
    size_t Bytes() const { return size_t(r.m_nStride) * size_t(r.m_nHeight); }
    uint16_t Pixel(int32_t nCol, int32_t nRow) {
        uint16_t v;
        std::memcpy(&v, Bits() + size_t(nRow) * r.m_nStride + 2 * size_t(nCol), 2);
        return v;
    }
    uint16_t& Depth(int32_t nCol, int32_t nRow) {
        return r.m_pDepth[(size_t(nRow) * r.m_nStride) / 2 + size_t(nCol)];
    }
};

// Corners of a face on the plane z = -nDistance, covering screen x0..x1, y0..y1 (pixels from
// the centre, y up), counter-clockwise seen from the eye.
inline void ScreenQuad(float (&af)[12], double x0, double y0, double x1, double y1,
                       double dDistance) {
    const double k = dDistance / 500.0;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        af[3 * i] = float(xs[i] * k);
        af[3 * i + 1] = float(ys[i] * k);
        af[3 * i + 2] = float(-dDistance);
    }
}

}  // namespace rastertest
