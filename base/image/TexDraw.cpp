/*
 * Draws lines, rectangles, ellipses, polygons and text straight into 8-, 16- or 32-bit pixels, in
 * the manner of a Windows device context. CTexDrawState keeps the selected pen, brush and font,
 * the current position and the text and background colours, while the target pixels come with each
 * call, so one state can serve pictures of different depths. Colours stay in COLORREF form until a
 * drawing call turns them into pixel values with TexPixelValue. Straight outlines go through
 * PenSegment and unrotated text through PutRun; every pixel finally passes PutPixel, which clips,
 * flips bottom-up rows and writes.
 */
#include "base/image/TexDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "base/image/Dib.h"
#include "base/image/DrawValues.h"
#include "platform/text/Text1252.h"

namespace {

// The on and off runs of the styles of one-pixel pens.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

std::span<const int> StylePattern(int32_t nStyle) {
    switch (nStyle) {
        case PS_DASH: return kDash;
        case PS_DOT: return kDot;
        case PS_DASHDOT: return kDashDot;
        case PS_DASHDOTDOT: return kDashDotDot;
        // An empty pattern means an unbroken line; PenSegment tests for it before calling
        // PatternOn.
        default: return {};
    }
}

// Whether step nPhase of the pattern is drawn (even runs are drawn).
bool PatternOn(std::span<const int> pattern, int64_t nPhase) {
    // The pattern must not be empty, or the remainder below divides by zero. With {9, 6, 3, 6} the
    // length is 24, so phase 40 becomes 16, which falls 1 into the third run (index 2) and is
    // drawn.
    int nLength = 0;
    for (int n : pattern) nLength += n;
    int64_t nAt = nPhase % nLength;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (nAt < pattern[i]) return i % 2 == 0;
        nAt -= pattern[i];
    }
    return false;
}

void PutPixel(const CTexPixels& px, int64_t x, int64_t y, uint32_t nValue) {
    // Clipping each pixel here lets callers pass coordinates outside the picture, such as the dots
    // of a wide pen at the border.
    if (x < 0 || y < 0 || x >= px.nWidth || y >= px.nHeight) return;
    // In a bottom-up picture of 100 rows, y = 0 lies in memory row 99.
    int64_t nRow = px.bBottomUp ? px.nHeight - 1 - y : y;
    uint8_t* p = px.pBits + nRow * px.nStride;
    if (px.nBits == 32) {
        // Bytes are laid out low first whatever the host's byte order, and the unused fourth byte
        // is written as zero.
        uint8_t bytes[4] = {uint8_t(nValue), uint8_t(nValue >> 8), uint8_t(nValue >> 16), 0};
        std::memcpy(p + x * 4, bytes, 4);
    } else if (px.nBits == 16) {
        uint8_t bytes[2] = {uint8_t(nValue), uint8_t(nValue >> 8)};
        std::memcpy(p + x * 2, bytes, 2);
    } else {
        p[x] = uint8_t(nValue);
    }
}

// [x0, x1) × [y0, y1), clipped.
void FillRect(const CTexPixels& px, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              uint32_t nValue) {
    // Clipping before the loops keeps a huge rectangle cheap; one wholly outside ends with x1 <=
    // x0 or y1 <= y0 and draws nothing.
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, px.nWidth);
    y1 = std::min<int64_t>(y1, px.nHeight);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) PutPixel(px, x, y, nValue);
}

bool Drawable(const CTexPixels& px) {
    // The stride must be positive and hold a full row, since PutPixel multiplies it by the row
    // number. 24-bit pixels are refused.
    return px.pBits && px.nWidth > 0 && px.nHeight > 0 &&
           (px.nBits == 8 || px.nBits == 16 || px.nBits == 32) &&
           int64_t(px.nStride) >= int64_t(px.nWidth) * (px.nBits / 8);
}

// The run turned by tenths of a degree about (x, y): each pixel of the turned cell's bounds
// takes the run's pixel under its centre.
void RotatedText(const CTexPixels& px, const platform::CTextRun& run, int32_t x, int32_t y,
                 int32_t nTenths, bool bOpaque, uint32_t nInk, uint32_t nBk) {
    double a = nTenths * 3.14159265358979323846 / 1800.0;
    // Screen y grows downwards, so positive angles turn counter-clockwise: at 900 tenths the point
    // (10, 0) of the run lands at (x, y - 10) and the text climbs.
    double c = std::cos(a), s = std::sin(a);
    // Corners of the cell on screen: (u, v) goes to (x + u c + v s, y - u s + v c).
    double xs[4], ys[4];
    int k = 0;
    for (double u : {0.0, double(run.nWidth)})
        for (double v : {0.0, double(run.nHeight)}) {
            xs[k] = x + u * c + v * s;
            ys[k++] = y - u * s + v * c;
        }
    int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(*std::min_element(xs, xs + 4))));
    int64_t x1 = std::min<int64_t>(px.nWidth, int64_t(std::ceil(*std::max_element(xs, xs + 4))));
    int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(*std::min_element(ys, ys + 4))));
    int64_t y1 = std::min<int64_t>(px.nHeight, int64_t(std::ceil(*std::max_element(ys, ys + 4))));
    for (int64_t py = y0; py < y1; ++py)
        for (int64_t pxl = x0; pxl < x1; ++pxl) {
            // The inverse turn takes the pixel's centre back into the run. Going from target to
            // source leaves no holes, which turning the run's own pixels would.
            double dx = double(pxl) + 0.5 - x, dy = double(py) + 0.5 - y;
            double u = std::floor(dx * c - dy * s), v = std::floor(dx * s + dy * c);
            if (u < 0 || v < 0 || u >= run.nWidth || v >= run.nHeight) continue;
            // Coverage is cut at 128 instead of blended, so text has hard edges and needs no
            // reading of the target, at 8 bits too.
            if (run.coverage[size_t(v) * size_t(run.nWidth) + size_t(u)] >= 128)
                PutPixel(px, pxl, py, nInk);
            else if (bOpaque)
                PutPixel(px, pxl, py, nBk);
        }
}

}  // namespace

uint32_t TexPixelValue(uint32_t crColor, int32_t nBits) {
    // The shared pointer must live as long as the palette reference below, which points into the
    // object it holds.
    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    const auto& palette = pValues->m_palette;
    // A COLORREF has red in its low byte, but a 32-bit pixel has it in bits 16 to 23, so the
    // channels change places.
    auto packed = [nBits](uint8_t r, uint8_t g, uint8_t b) {
        return nBits == 32 ? uint32_t(r) << 16 | uint32_t(g) << 8 | b : uint32_t(Pack565(r, g, b));
    };
    // A top byte of 1 marks a palette index, as PALETTEINDEX makes it. An 8-bit target takes the
    // index as it is; deeper ones look up the entry, which is stored blue, green, red.
    if ((crColor >> 24) == 1) {
        uint8_t n = uint8_t(crColor);
        if (nBits == 8) return n;
        return packed(palette[n][2], palette[n][1], palette[n][0]);
    }
    int r = int(crColor & 0xFF), g = int((crColor >> 8) & 0xFF), b = int((crColor >> 16) & 0xFF);
    if (nBits != 8) return packed(uint8_t(r), uint8_t(g), uint8_t(b));
    int nBest = 0;
    // Larger than any real distance (3 × 255² = 195075), so entry 0 is always taken first. The
    // strict comparison below lets the lowest index win a tie.
    int nBestDistance = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        int dr = r - palette[size_t(i)][2], dg = g - palette[size_t(i)][1],
            db = b - palette[size_t(i)][0];
        int nDistance = dr * dr + dg * dg + db * db;
        if (nDistance < nBestDistance) {
            nBest = i;
            nBestDistance = nDistance;
        }
    }
    return uint32_t(nBest);
}

// ---- objects ----

std::shared_ptr<CGdiObject> CreateTexPen(int32_t nStyle, int32_t nWidth, uint32_t crColor) {
    if (nStyle < PS_SOLID || nStyle > PS_INSIDEFRAME) return nullptr;
    auto pPen = std::make_shared<CGdiObject>();
    pPen->eKind = CGdiObject::EKind::Pen;
    pPen->nPenStyle = nStyle;
    // Width 0 becomes a one-pixel pen. The upper bound limits PenSegment's dot loop, whose work
    // grows with the square of the width.
    pPen->nPenWidth = std::clamp(nWidth, 1, 1024);
    pPen->crColor = crColor;
    return pPen;
}

std::shared_ptr<CGdiObject> CreateTexBrush(uint32_t crColor) {
    auto pBrush = std::make_shared<CGdiObject>();
    pBrush->eKind = CGdiObject::EKind::Brush;
    pBrush->crColor = crColor;
    return pBrush;
}

std::shared_ptr<CGdiObject> CreateTexFont(const platform::CFontRequest& request,
                                          int32_t nEscapement) {
    std::shared_ptr<platform::CTextFont> pFace = platform::CTextFont::Create(request);
    if (!pFace) return nullptr;
    auto pFont = std::make_shared<CGdiObject>();
    pFont->eKind = CGdiObject::EKind::Font;
    pFont->pFont = std::move(pFace);
    // The remainder keeps its sign, so -4500 becomes -900. Whole turns become 0 and take the
    // unrotated path in TextOut.
    pFont->nEscapement = nEscapement % 3600;
    return pFont;
}

namespace {
std::shared_ptr<CGdiObject> Stock(std::shared_ptr<CGdiObject> pObject) {
    if (pObject) pObject->bStock = true;
    return pObject;
}
}  // namespace

std::shared_ptr<CGdiObject> StockTexPen() {
    // Built on first use and then shared by every context, so the same object comes back from each
    // call.
    static const std::shared_ptr<CGdiObject> pPen = Stock(CreateTexPen(PS_SOLID, 1, 0x000000));
    return pPen;
}
std::shared_ptr<CGdiObject> StockTexBrush() {
    static const std::shared_ptr<CGdiObject> pBrush = Stock(CreateTexBrush(0xFFFFFF));
    return pBrush;
}
// Null only when the host has no scalable face at all; text then draws nothing.
std::shared_ptr<CGdiObject> StockTexFont() {
    static const std::shared_ptr<CGdiObject> pFont = Stock(CreateTexFont({}));
    return pFont;
}

// ---- the context ----

CTexDrawState::CTexDrawState()
    : m_pPen(StockTexPen()), m_pBrush(StockTexBrush()), m_pFont(StockTexFont()) {}

std::shared_ptr<CGdiObject> CTexDrawState::Select(std::shared_ptr<CGdiObject> pObject) {
    // Refusing null keeps a pen and a brush selected, which the drawing methods dereference
    // without a test. The font can still be null, so the text methods test it.
    if (!pObject) return nullptr;
    switch (pObject->eKind) {
        // The previous object is handed back so that the caller can select it again afterwards.
        case CGdiObject::EKind::Pen: return std::exchange(m_pPen, std::move(pObject));
        case CGdiObject::EKind::Brush: return std::exchange(m_pBrush, std::move(pObject));
        case CGdiObject::EKind::Font: return std::exchange(m_pFont, std::move(pObject));
    }
    return nullptr;
}

// Steps i = 0 .. n-1 (and n when bLast) of the line, the minor axis rounded; only the steps
// whose major coordinate can touch the pixels are walked, so huge coordinates cost nothing.
void CTexDrawState::PenSegment(const CTexPixels& px, int64_t x0, int64_t y0, int64_t x1,
                               int64_t y1, bool bLast, int64_t& nPhase) {
    const CGdiObject& pen = *m_pPen;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int64_t n = std::max(adx, ady);
    // Leaving out the end point lets the next segment draw the joint. A segment of no length then
    // has nLast = -1 and draws nothing.
    int64_t nLast = bLast ? n : n - 1;
    int32_t nWidth = pen.nPenWidth;
    // Only one-pixel pens are dashed; a wider pen of a dashed style draws an unbroken line.
    std::span<const int> pattern = nWidth <= 1 ? StylePattern(pen.nPenStyle) : std::span<const int>{};
    uint32_t nInk = TexPixelValue(pen.crColor, px.nBits);
    uint32_t nGap = TexPixelValue(m_crBk, px.nBits);
    // Even widths reach one pixel further right and down: width 4 gives 1 and 2, width 5 gives 2
    // and 2.
    int32_t nLow = (nWidth - 1) / 2, nHigh = nWidth / 2;  // the disc's reach either side
    bool bXMajor = adx >= ady;
    int64_t sMajor = (bXMajor ? dx : dy) < 0 ? -1 : 1;
    int64_t sMinor = (bXMajor ? dy : dx) < 0 ? -1 : 1;
    int64_t major0 = bXMajor ? x0 : y0, minor0 = bXMajor ? y0 : x0;
    int64_t nMinorSpan = bXMajor ? ady : adx;
    int64_t nMajorSize = bXMajor ? px.nWidth : px.nHeight;
    int64_t nMinorSize = bXMajor ? px.nHeight : px.nWidth;
    // The steps whose major coordinate lies in [-nHigh, size - 1 + nLow].
    int64_t lo = -nHigh - nLow, hi = nMajorSize - 1 + nLow + nHigh;
    // Turns the coordinate range into step numbers, its ends swapped when the line runs backwards.
    // In a picture 100 wide, a one-pixel line from x = 150 leftwards has lo = 0 and hi = 99, so
    // its walk starts at step 51.
    int64_t iFrom = sMajor > 0 ? lo - major0 : major0 - hi;
    int64_t iTo = sMajor > 0 ? hi - major0 : major0 - lo;
    iFrom = std::max<int64_t>(iFrom, 0);
    iTo = std::min(iTo, nLast);
    for (int64_t i = iFrom; i <= iTo; ++i) {
        // Rounds i × nMinorSpan / n to the nearest whole step: with n = 10 and a span of 4, step 3
        // gives 34 / 20 = 1 and step 4 gives 42 / 20 = 2. Spans can near 2^32, so the doubled
        // product needs more than 64 bits.
        int64_t nMinorStep =
            n == 0 ? 0 : int64_t((__int128(2) * i * nMinorSpan + n) / (__int128(2) * n));
        int64_t major = major0 + sMajor * i;
        int64_t minor = minor0 + sMinor * nMinorStep;
        // Skips the step instead of ending the loop, because a slanting line may enter the picture
        // later.
        if (minor < -nHigh - nLow || minor > nMinorSize - 1 + nLow + nHigh) continue;
        int64_t x = bXMajor ? major : minor, y = bXMajor ? minor : major;
        if (!pattern.empty()) {
            // The phase counts from the segment's true start, not from iFrom, so clipping does not
            // shift the dashes.
            if (PatternOn(pattern, nPhase + i))
                PutPixel(px, x, y, nInk);
            else if (m_bOpaque)
                PutPixel(px, x, y, nGap);
            continue;
        }
        if (nWidth <= 1) {
            PutPixel(px, x, y, nInk);
            continue;
        }
        // A round dot of the pen's width.
        int64_t r2 = int64_t(nWidth) * nWidth;
        // Offsets within half the width of the centre are drawn. For width 5, (2, 1) gives 4 × 5 =
        // 20 <= 25 and is in; (2, 2) gives 32 and is out, which rounds the corners.
        for (int32_t oy = -nLow; oy <= nHigh; ++oy)
            for (int32_t ox = -nLow; ox <= nHigh; ++ox)
                if (4 * (int64_t(ox) * ox + int64_t(oy) * oy) <= r2) PutPixel(px, x + ox, y + oy, nInk);
    }
    // Advances by the whole length even when steps were clipped, so the pattern runs on correctly
    // into the next side.
    nPhase += n;
}

void CTexDrawState::LineTo(const CTexPixels& px, int32_t x, int32_t y) {
    int32_t x0 = m_nX, y0 = m_nY;
    // The position moves even when nothing can be drawn, so the old one is saved first and later
    // lines still start in the right place.
    MoveTo(x, y);
    if (!Drawable(px) || m_pPen->nPenStyle == PS_NULL) return;
    int64_t nPhase = 0;
    PenSegment(px, x0, y0, x, y, false, nPhase);
}

void CTexDrawState::Rectangle(const CTexPixels& px, int32_t nLeft, int32_t nTop, int32_t nRight,
                              int32_t nBottom) {
    if (!Drawable(px)) return;
    // Corners may come in any order; the right and bottom edges are exclusive.
    int64_t l = std::min(nLeft, nRight), r = std::max(nLeft, nRight);
    int64_t t = std::min(nTop, nBottom), b = std::max(nTop, nBottom);
    if (r <= l || b <= t) return;
    bool bPen = m_pPen->nPenStyle != PS_NULL;
    uint32_t nFill = TexPixelValue(m_pBrush->crColor, px.nBits);
    // For 0 to 10 the outline lies on 0 and 9 and the fill covers 1 to 8. Without a pen the fill
    // covers 0 to 8, one short on the right and bottom, as GDI does with a null pen.
    if (bPen)
        FillRect(px, l + 1, t + 1, r - 1, b - 1, nFill);
    else
        FillRect(px, l, t, r - 1, b - 1, nFill);
    if (!bPen) return;
    // A wide inside-frame pen keeps its whole width within the rectangle.
    int32_t nWidth = m_pPen->nPenWidth;
    int64_t nIn = m_pPen->nPenStyle == PS_INSIDEFRAME && nWidth > 1 ? 1 : 0;
    // A pen of width 5 on 0 to 100 is centred on 2 and 97, so its dots cover exactly 0 to 99.
    int64_t x0 = l + nIn * ((nWidth - 1) / 2), x1 = r - 1 - nIn * (nWidth / 2);
    int64_t y0 = t + nIn * ((nWidth - 1) / 2), y1 = b - 1 - nIn * (nWidth / 2);
    if (x1 < x0) x1 = x0;
    if (y1 < y0) y1 = y0;
    int64_t nPhase = 0;
    // The sides run round in one direction, each leaving its end to the next, and share nPhase so
    // that dashes continue round the corners.
    PenSegment(px, x0, y0, x1, y0, false, nPhase);
    PenSegment(px, x1, y0, x1, y1, false, nPhase);
    PenSegment(px, x1, y1, x0, y1, false, nPhase);
    PenSegment(px, x0, y1, x0, y0, false, nPhase);
}

void CTexDrawState::TextOut(const CTexPixels& px, int32_t x, int32_t y, std::string_view text) {
    if (!Drawable(px) || !m_pFont || !m_pFont->pFont) return;
    platform::CTextRun run = m_pFont->pFont->Render(platform::AnsiToUtf8(text));
    // Turned text has its own path, which samples the run backwards; PutRun can only copy it
    // upright.
    if (m_pFont->nEscapement != 0) {
        RotatedText(px, run, x, y, m_pFont->nEscapement, m_bOpaque,
                    TexPixelValue(m_crText, px.nBits), TexPixelValue(m_crBk, px.nBits));
        return;
    }
    PutRun(px, run, x, y, 0, 0, px.nWidth, px.nHeight);
}

void CTexDrawState::PutRun(const CTexPixels& px, const platform::CTextRun& run, int64_t x,
                           int64_t y, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    uint32_t nInk = TexPixelValue(m_crText, px.nBits);
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, px.nWidth);
    y1 = std::min<int64_t>(y1, px.nHeight);
    // The background must go down before the ink, or it would cover the glyphs. It fills only the
    // part of the run's cell inside the clip.
    if (m_bOpaque)
        FillRect(px, std::max(x, x0), std::max(y, y0), std::min(x + run.nWidth, x1),
                 std::min(y + run.nHeight, y1), TexPixelValue(m_crBk, px.nBits));
    // Rows and columns outside the clip are skipped before the loop.
    int64_t r0 = std::max<int64_t>(0, y0 - y);
    int64_t r1 = std::min<int64_t>(run.nHeight, y1 - y);
    int64_t c0 = std::max<int64_t>(0, x0 - x);
    int64_t c1 = std::min<int64_t>(run.nWidth, x1 - x);
    for (int64_t r = r0; r < r1; ++r)
        for (int64_t c = c0; c < c1; ++c)
            if (run.coverage[size_t(r * run.nWidth + c)] >= 128) PutPixel(px, x + c, y + r, nInk);
}

CTexTextSize TexTextExtent(const CGdiObject* pFont, std::string_view text) {
    if (!pFont || !pFont->pFont) return {};
    // Renders the text just as drawing does, so the size agrees with what TextOut covers; the
    // font's escapement is not applied.
    platform::CTextRun run = pFont->pFont->Render(platform::AnsiToUtf8(text));
    return {run.nWidth, run.nHeight};
}

void CTexDrawState::Ellipse(const CTexPixels& px, int32_t nLeft, int32_t nTop, int32_t nRight,
                            int32_t nBottom) {
    if (!Drawable(px)) return;
    int64_t l = std::min(nLeft, nRight), r = std::max(nLeft, nRight);
    int64_t t = std::min(nTop, nBottom), b = std::max(nTop, nBottom);
    if (r <= l || b <= t) return;
    int64_t w = r - l, h = b - t;
    // Pixel (x, y) is inside when its centre is: with X = 2x + 1 - (l + r) and Y likewise,
    // X² h² + Y² w² <= w² h², in exact integers.
    // Sides beyond 2^30 would overflow the exact test; such an ellipse is tested in long double.
    bool bExact = w <= (int64_t(1) << 30) && h <= (int64_t(1) << 30);
    // For a 4 × 4 box, pixel (0, 0) has X = Y = -3 and 288 > 256, so it is out; (1, 0) has X = -1
    // and 160 <= 256, so it is in.
    auto Inside = [&](int64_t x, int64_t y) {
        if (x < l || x >= r || y < t || y >= b) return false;
        __int128 X = 2 * x + 1 - (l + r), Y = 2 * y + 1 - (t + b);
        if (!bExact) {
            long double fx = (long double)X / w, fy = (long double)Y / h;
            return fx * fx + fy * fy <= 1.0L;
        }
        return X * X * h * h + Y * Y * w * w <= __int128(w) * w * h * h;
    };
    bool bPen = m_pPen->nPenStyle != PS_NULL;
    uint32_t nFill = TexPixelValue(m_pBrush->crColor, px.nBits);
    uint32_t nInk = TexPixelValue(m_pPen->crColor, px.nBits);
    // Only the walk is clipped. Inside still uses the full box, so an ellipse cut off by the
    // picture's border gets no false edge there.
    int64_t y0 = std::max<int64_t>(t, 0), y1 = std::min<int64_t>(b, px.nHeight);
    int64_t x0 = std::max<int64_t>(l, 0), x1 = std::min<int64_t>(r, px.nWidth);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            if (!Inside(x, y)) continue;
            // The outline is the inside pixels with an outside neighbour above, below, left or
            // right. It is one pixel thin and unbroken, whatever the pen's width or dash style.
            bool bEdge = bPen && (!Inside(x - 1, y) || !Inside(x + 1, y) || !Inside(x, y - 1) ||
                                  !Inside(x, y + 1));
            PutPixel(px, x, y, bEdge ? nInk : nFill);
        }
}

void CTexDrawState::Polygon(const CTexPixels& px, const CTexPoint* pPoints, int32_t nCount) {
    if (!Drawable(px) || !pPoints || nCount < 2) return;
    int64_t yMin = pPoints[0].y, yMax = pPoints[0].y;
    for (int32_t i = 1; i < nCount; ++i) {
        yMin = std::min<int64_t>(yMin, pPoints[i].y);
        yMax = std::max<int64_t>(yMax, pPoints[i].y);
    }
    uint32_t nFill = TexPixelValue(m_pBrush->crColor, px.nBits);
    std::vector<double> crossings;
    for (int64_t y = std::max<int64_t>(yMin, 0); y < std::min<int64_t>(yMax, px.nHeight); ++y) {
        // Rows are tested at their centres. Corners have whole coordinates, so a scan line never
        // passes exactly through one.
        double yc = double(y) + 0.5;
        crossings.clear();
        for (int32_t i = 0; i < nCount; ++i) {
            const CTexPoint& a = pPoints[i];
            const CTexPoint& b = pPoints[(i + 1) % nCount];
            // Skips edges with both ends on the same side of the scan line. Horizontal edges are
            // among them, so the division below never meets a zero height.
            if ((a.y <= yc) == (b.y <= yc)) continue;
            crossings.push_back(a.x + (yc - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        // Sorted crossings are taken in pairs, which gives the even-odd rule: the middle of a
        // five-pointed star drawn in one stroke stays unfilled.
        std::sort(crossings.begin(), crossings.end());
        // Pixels whose centres lie in [xa, xb): the right edge stays outside.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // Crossings at 2.3 and 5.5 give 2 and 5, so pixels 2, 3 and 4 are filled. Polygons
            // sharing an edge therefore neither overlap nor leave a gap in their fills.
            double xa = std::ceil(crossings[k] - 0.5), xb = std::ceil(crossings[k + 1] - 0.5);
            xa = std::max(xa, 0.0);
            xb = std::min(xb, double(px.nWidth));
            for (int64_t x = int64_t(xa); x < int64_t(xb); ++x) PutPixel(px, x, y, nFill);
        }
    }
    if (m_pPen->nPenStyle == PS_NULL) return;
    // The outline follows the fill so that it stays on top. One phase carries the dashes through
    // all sides, the closing one included.
    int64_t nPhase = 0;
    for (int32_t i = 0; i < nCount; ++i) {
        const CTexPoint& a = pPoints[i];
        const CTexPoint& b = pPoints[(i + 1) % nCount];
        PenSegment(px, a.x, a.y, b.x, b.y, false, nPhase);
    }
}

int32_t CTexDrawState::DrawText(const CTexPixels& px, int32_t nLeft, int32_t nTop,
                                int32_t nRight, int32_t nBottom, std::string_view text,
                                uint32_t nFlags) {
    if (!m_pFont || !m_pFont->pFont) return 0;
    std::vector<std::string_view> lines;
    if (nFlags & kTexTextSingleLine) {
        lines.push_back(text);
    } else {
        size_t nStart = 0;
        for (;;) {
            size_t nEnd = text.find('\n', nStart);
            // "a\r\nb" gives "a" and "b". A trailing line break adds an empty last line, and empty
            // text still gives one line, whose run height counts.
            std::string_view line = text.substr(nStart, nEnd == text.npos ? text.npos : nEnd - nStart);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines.push_back(line);
            if (nEnd == text.npos) break;
            nStart = nEnd + 1;
        }
    }
    int64_t y = nTop;
    int32_t nTotal = 0;
    // Without usable pixels the lines are still rendered and summed, so the call can serve to
    // measure the height.
    bool bDraw = Drawable(px);
    for (std::string_view line : lines) {
        platform::CTextRun run = m_pFont->pFont->Render(platform::AnsiToUtf8(line));
        int64_t x = nLeft;
        // A line wider than the box gets a negative shift: 140 in 100 starts 20 to the left, and
        // PutRun trims both ends to the box.
        if (nFlags & kTexTextCenter) x += (int64_t(nRight) - nLeft - run.nWidth) / 2;
        if ((nFlags & kTexTextSingleLine) && (nFlags & kTexTextVCenter))
            y += (int64_t(nBottom) - nTop - run.nHeight) / 2;
        if (bDraw) PutRun(px, run, x, y, nLeft, nTop, nRight, nBottom);
        y += run.nHeight;
        // Counts full line heights, including lines that the box cuts off, but not the shift of
        // vertical centring.
        nTotal += run.nHeight;
    }
    return nTotal;
}
