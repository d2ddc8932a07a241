#pragma once

// What every span filler does per span: its pixel range, the depth at its first pixel centre
// with the per-pixel step, the pattern's row mask and the 32-bit stores, and the rounding the
// set-up shares with them. Used only inside scene/raster.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/raster/SoftRenderer.h"

namespace rasterspan {

// nearbyint and llrint in the current rounding mode, as one conversion instruction instead of a
// library call; d must fit the result.
inline int32_t RoundToInt32(double d) {
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(d));
#else
    return int32_t(std::nearbyint(d));
#endif
}
inline int64_t RoundToInt64(double d) {
#if defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(d));
#else
    return std::llrint(d);
#endif
}

inline constexpr int64_t kMaxDepthValue = 0xFFFFFFFFLL;

// Two pixels or two depth entries in one store; memcpy compiles to a single 32-bit store and
// keeps the 16-bit views of the rows valid.
inline void Store32(void* p, uint32_t n) { std::memcpy(p, &n, 4); }

// A span with floating-point edges: first pixel and end (exclusive) in screen x, both rounded
// to the nearest (ties to even) and held within the window.
struct CSpan {
    int32_t nFirst;
    int32_t nEnd;
};

[[gnu::always_inline]] inline CSpan SpanOf(double xl, double xr, int32_t nHalfW) {
    return {RoundToInt32(std::clamp(xl, -double(nHalfW), double(nHalfW))),
            RoundToInt32(std::clamp(xr, -double(nHalfW), double(nHalfW)))};
}

// The 16.16 depth at the first pixel's centre and the per-pixel step, both rounded, held so
// that no pixel of the span leaves the range of depth values. Every span, one pixel wide
// included, takes the value at its pixel centres. x and z of the left and right side.
inline void SpanDepth(double xl, double zl, double xr, double zr, int32_t nFirst,
                      int32_t nCount, int64_t& nStart, int64_t& nStep) {
    // Rounding is monotonic, so a span with a pixel has xr > xl and the centre lies between.
    double dStep = (zr - zl) / (xr - xl);
    double dStart = zl + (double(nFirst) + 0.5 - xl) * dStep;
    if (!std::isfinite(dStart) || !std::isfinite(dStep)) dStart = zl, dStep = 0.0;
    nStart = RoundToInt64(std::clamp(dStart, 0.0, double(kMaxDepthValue)));
    nStep = nCount > 1 ? RoundToInt64(std::clamp(dStep, -double(kMaxDepthValue),
                                                 double(kMaxDepthValue)))
                       : 0;
    int64_t nLastValue = nStart + nStep * (nCount - 1);
    if (nLastValue < 0) nStep = -(nStart / (nCount - 1));
    if (nLastValue > kMaxDepthValue) nStep = (kMaxDepthValue - nStart) / (nCount - 1);
}

// The pattern's row word for memory row nRow, rotated so that bit 31 belongs to the pixel at
// byte offset 2 x nHalfOffset from the target's first pixel; rotate left by one per pixel.
inline uint32_t RowMask(const uint32_t* pPattern, int32_t nRow, int64_t nHalfOffset) {
    return std::rotl(pPattern[nRow & 31], int(nHalfOffset & 31));
}

}  // namespace rasterspan
