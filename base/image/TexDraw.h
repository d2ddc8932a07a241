#pragma once

// Drawing into a texture's own pixels as the platform's device interface draws: pens with
// styles, solid brushes, fonts and text, over 16-bit 5-6-5 or 8-bit palette-index pixels, and
// over the 32-bit pixels (blue, green, red, unused) of the image a view presents.
// Coordinates are device pixels with y down; rows of a bottom-up bitmap are mapped here.
// Every operation clips to the pixels, so any coordinates are safe.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/image/TextRenderer.h"

// Colour references: red in the low byte, or 0x01000000 | n for palette entry n & 0xFF.
inline constexpr uint32_t kPaletteIndexRef = 0x01000000;

enum EPenStyle : int32_t {
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5,
    PS_INSIDEFRAME = 6,
};

// A pen, brush or font. Stock objects belong to every context and cannot be deleted.
struct CGdiObject {
    enum class EKind { Pen, Brush, Font };
    EKind eKind = EKind::Pen;
    bool bStock = false;
    int32_t nPenStyle = PS_SOLID;
    int32_t nPenWidth = 1;
    uint32_t crColor = 0;  // pen or brush
    std::shared_ptr<platform::CTextFont> pFont;
    int32_t nEscapement = 0;  // of a font: the baseline's angle, tenths of a degree anticlockwise
    // The handle scripts last got for it (0 for none); its holder guards it.
    uint32_t nHandle = 0;
};

// Null for a style CreatePen does not know (above PS_INSIDEFRAME).
std::shared_ptr<CGdiObject> CreateTexPen(int32_t nStyle, int32_t nWidth, uint32_t crColor);
std::shared_ptr<CGdiObject> CreateTexBrush(uint32_t crColor);
// Null when the renderer has no face for the request. nEscapement turns the text's baseline
// (tenths of a degree, anticlockwise on screen) about the cell's top-left corner.
std::shared_ptr<CGdiObject> CreateTexFont(const platform::CFontRequest& request,
                                          int32_t nEscapement = 0);
// The black pen of width 1, the white brush and the default sans font.
std::shared_ptr<CGdiObject> StockTexPen();
std::shared_ptr<CGdiObject> StockTexBrush();
std::shared_ptr<CGdiObject> StockTexFont();

// The pixels drawn into: nBits 16 (5-6-5), 32 (bytes blue, green, red, 0) or 8 (program-palette
// indices); bBottomUp when the first row in memory is the bottom one.
struct CTexPixels {
    uint8_t* pBits = nullptr;
    int32_t nStride = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nBits = 0;
    bool bBottomUp = true;
};

// The pixel value a colour reference gives in that format: 5-6-5, or red << 16 | green << 8 |
// blue for 32 bits, of the RGB or palette entry; for 8 bits the palette index, or the nearest
// program-palette entry of an RGB.
uint32_t TexPixelValue(uint32_t crColor, int32_t nBits);

// A corner of a filled polygon, in device pixels.
struct CTexPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Flags of DrawText: centred horizontally; centred vertically (one line only); one line, "\n"
// not breaking it.
inline constexpr uint32_t kTexTextCenter = 0x1;
inline constexpr uint32_t kTexTextVCenter = 0x4;
inline constexpr uint32_t kTexTextSingleLine = 0x20;

// The size of a text in a font: the run's cell width and height; 0 × 0 without a font.
struct CTexTextSize {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
};
CTexTextSize TexTextExtent(const CGdiObject* pFont, std::string_view text);

// The state a texture device context holds. Not locked: its owner serialises calls.
class CTexDrawState {
public:
    CTexDrawState();

    std::shared_ptr<CGdiObject> Select(std::shared_ptr<CGdiObject> pObject);
    uint32_t SetTextColor(uint32_t cr) { return std::exchange(m_crText, cr); }
    uint32_t SetBkColor(uint32_t cr) { return std::exchange(m_crBk, cr); }
    bool SetBkOpaque(bool bOpaque) { return std::exchange(m_bOpaque, bOpaque); }
    void MoveTo(int32_t x, int32_t y) {
        m_nX = x;
        m_nY = y;
    }
    int32_t X() const { return m_nX; }
    int32_t Y() const { return m_nY; }

    // From the current position, the end point left out; the position moves to (x, y).
    void LineTo(const CTexPixels& pixels, int32_t x, int32_t y);
    // The outline with the pen, the inside with the brush; right and bottom edges excluded.
    void Rectangle(const CTexPixels& pixels, int32_t nLeft, int32_t nTop, int32_t nRight,
                   int32_t nBottom);
    // The text's cell placed at (x, y) top-left (turned about that corner by the font's
    // escapement); text is 1252.
    void TextOut(const CTexPixels& pixels, int32_t x, int32_t y, std::string_view text);
    // The ellipse inscribed in the rectangle, right and bottom edges excluded: the inside with
    // the brush, the outline with the pen. Pixels whose centres lie inside are drawn, so the
    // shape never spills outside the rectangle and stays free of blended edges.
    void Ellipse(const CTexPixels& pixels, int32_t nLeft, int32_t nTop, int32_t nRight,
                 int32_t nBottom);
    // The closed polygon filled with the brush (alternate rule; pixel centres inside, right and
    // bottom edges excluded), then outlined with the pen.
    void Polygon(const CTexPixels& pixels, const CTexPoint* pPoints, int32_t nCount);
    // The text laid out in the rectangle and clipped to it: lines cut at "\n" (one line with
    // kTexTextSingleLine) from the top, each centred with kTexTextCenter; one line centred
    // vertically with kTexTextVCenter. No prefix processing. The text's height.
    int32_t DrawText(const CTexPixels& pixels, int32_t nLeft, int32_t nTop, int32_t nRight,
                     int32_t nBottom, std::string_view text, uint32_t nFlags);
    const CGdiObject* Font() const { return m_pFont.get(); }

private:
    // A run drawn with its cell at (x, y), only inside [x0, x1) × [y0, y1).
    void PutRun(const CTexPixels& pixels, const platform::CTextRun& run, int64_t x, int64_t y,
                int64_t x0, int64_t y0, int64_t x1, int64_t y1);
    // One pen segment; nPhase carries the style pattern along a path. bLast draws the end point.
    void PenSegment(const CTexPixels& pixels, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                    bool bLast, int64_t& nPhase);

    int32_t m_nX = 0, m_nY = 0;
    std::shared_ptr<CGdiObject> m_pPen, m_pBrush, m_pFont;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBk = 0xFFFFFF;
    bool m_bOpaque = true;
};
