/*
 * Draws circles and blended lines through the pixel and ellipse calls of a CDrawSurface.
 * Coordinates are computed in 64 bits, so sums near the 32-bit limits do not overflow.
 */
#include "geometry/DrawSurface.h"

#include <algorithm>
#include <utility>

namespace {

// Pins a value to the 32-bit range instead of letting it wrap.
int32_t Clamped(int64_t n) { return int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)); }

}  // namespace

void DrawCircle(CDrawSurface& dc, int32_t x, int32_t y, int32_t r) {
    dc.Ellipse(Clamped(int64_t(x) - r), Clamped(int64_t(y) - r), Clamped(int64_t(x) + r),
               Clamped(int64_t(y) + r));
}

// The error accumulator is 16 bits wide: each step adds minor/major in units of 1/65536, and
// a carry out of the 16 bits moves the minor coordinate.
void DrawRampLine(CDrawSurface& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  std::span<const uint8_t> ramp, int32_t bits) {
    // The ramp needs exactly 2^bits entries, because the weights below index it directly.
    if (bits < 0 || bits > 16 || ramp.size() != size_t(1) << bits) return;
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    uint32_t nBase = PaletteColour(ramp[0]);
    dc.SetPixel(x1, y1, nBase);
    int64_t dx = int64_t(x2) - x1, dy = int64_t(y2) - y1;
    int32_t xDir = dx < 0 ? -1 : 1;
    if (dx < 0) dx = -dx;
    int64_t x = x1, y = y1;
    // Level, upright and diagonal lines pass exactly through pixels, so they need no blending.
    // Equal end points take no steps.
    if (dy == 0 || dx == 0 || dx == dy) {
        for (int64_t nSteps = std::max(dx, dy); nSteps > 0; --nSteps) {
            if (dx) x += xDir;
            if (dy) ++y;
            dc.SetPixel(int32_t(x), int32_t(y), nBase);
        }
        return;
    }
    uint32_t nShift = uint32_t(16 - bits), nFlip = uint32_t(ramp.size() - 1);
    bool bAlongY = dy > dx;
    int64_t nMajor = bAlongY ? dy : dx, nMinor = bAlongY ? dx : dy;
    // Below 65536 because minor < major; 1 over 4 gives 16384.
    uint32_t nAdjust = uint32_t((nMinor << 16) / nMajor);
    uint32_t nAcc = 0;
    // One step fewer than the major length, as both ends are drawn separately.
    for (int64_t nSteps = nMajor - 1; nSteps > 0; --nSteps) {
        nAcc += nAdjust;
        bool bCarry = nAcc >= 0x10000u;
        nAcc &= 0xFFFFu;
        if (bAlongY) {
            if (bCarry) x += xDir;
            ++y;
        } else {
            if (bCarry) ++y;
            x += xDir;
        }
        // The top bits choose the entry: with 2 bits, 16384 gives 1, and its partner pixel gets 1
        // ^ 3 = 2.
        uint32_t nWeight = nAcc >> nShift;
        dc.SetPixel(int32_t(x), int32_t(y), PaletteColour(ramp[nWeight]));
        int64_t x2nd = bAlongY ? x + xDir : x, y2nd = bAlongY ? y : y + 1;
        dc.SetPixel(int32_t(x2nd), int32_t(y2nd), PaletteColour(ramp[nWeight ^ nFlip]));
    }
    dc.SetPixel(x2, y2, nBase);
}
