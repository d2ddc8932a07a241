#pragma once

#include <cstdint>
#include <span>

// What the geometry's drawing helpers need of a device context. The toolkit's adapter comes
// with the first window that draws through them; tests record the calls.
class CDrawSurface {
public:
    virtual ~CDrawSurface() = default;
    // The ellipse in the box, drawn with the current pen and brush.
    virtual void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // One pixel in a colour word; 0x01000000 + index names a palette entry.
    virtual void SetPixel(int32_t x, int32_t y, uint32_t nColour) = 0;
    // Select a brush or pen handle and answer the one it replaces.
    virtual uintptr_t SelectBrush(uintptr_t hBrush) = 0;
    virtual uintptr_t SelectPen(uintptr_t hPen) = 0;
    // Fills the rectangle with the current brush (a pattern copy).
    virtual void PatternFill(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // Lines with the current pen, from the current position.
    virtual void MoveTo(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
};

// The colour word of a palette entry.
inline constexpr uint32_t PaletteColour(uint32_t nIndex) { return 0x01000000u + nIndex; }

// The circle as the ellipse in (x - r, y - r, x + r, y + r).
void DrawCircle(CDrawSurface& dc, int32_t x, int32_t y, int32_t r);
// An antialiased line whose pixel pairs take their palette indices from the ramp, whose length
// is 2^bits; the end points and horizontal, vertical and diagonal lines take ramp[0]. A ramp
// of another length draws nothing.
void DrawRampLine(CDrawSurface& dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  std::span<const uint8_t> ramp, int32_t bits);
