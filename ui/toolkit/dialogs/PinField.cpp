/*
 * Animates a grid of pins by reading a one-bit picture through a window. InitFromName picks the
 * picture, steps, flags and cell sizes; Layout must follow, because Step updates no cells and Draw
 * paints none while the cell vector differs from rows times columns. Step samples the bits into
 * cells through IsSet and moves the offset afterwards, so Draw shows the window as it stood before
 * the move. Whole-picture mode needs no cells: Step only moves the offset, which Draw passes to
 * the surface.
 */
#include "ui/toolkit/dialogs/PinField.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

#include "base/errors/AppException.h"

namespace {

// 1024 / 8 gives 128 bytes, a multiple of four, so the rows need no DIB padding and the pattern
// can be copied as one block.
constexpr size_t kBuiltInRowBytes = CPinField::kBuiltInWidth / 8;
constexpr size_t kBuiltInBytes = kBuiltInRowBytes * CPinField::kBuiltInHeight;

// A fixed pattern, made once by the compiler: about one pin in three lit, no visible period.
constexpr std::array<uint8_t, kBuiltInBytes> MakeBuiltInBits() {
    std::array<uint8_t, kBuiltInBytes> bits{};
    // The shifts and xors below would keep a zero state at zero forever, so the start value must
    // not be zero.
    uint32_t nState = 0x2545F491u;
    for (uint8_t& byte : bits) {
        for (int nBit = 0; nBit < 8; ++nBit) {
            nState ^= nState << 13;
            nState ^= nState >> 17;
            nState ^= nState << 5;
            // Fills each byte from its high bit down, the order in which IsSet reads pins from
            // left to right.
            if (nState % 3 == 0) byte = uint8_t(byte | 0x80 >> nBit);
        }
    }
    return bits;
}
constexpr std::array<uint8_t, kBuiltInBytes> kBuiltInBits = MakeBuiltInBits();

// Cell sizes come from the style file; beyond a picture's largest side the sums of the grid
// would overflow.
int32_t CellSize(int32_t n) { return std::clamp(n, 0, kMaxImageSide); }

// Steps come from the style file too; negative offsets never wrap, so they saturate instead.
int32_t Advance(int32_t n, int32_t nBy) {
    // Added in 64 bits, so INT32_MAX + 1 is clamped back to INT32_MAX instead of overflowing.
    int64_t nSum = int64_t(n) + nBy;
    return int32_t(std::clamp<int64_t>(nSum, INT32_MIN, INT32_MAX));
}

}  // namespace

const StyleDIB& BuiltInPinPicture() {
    // Built on the first call and shared by every field after that. A failed allocation is kept as
    // well: later calls return the same null picture, which lights no pins.
    static const StyleDIB pPicture = [] {
        DIBHandle h = DIBCreate(CPinField::kBuiltInWidth, CPinField::kBuiltInHeight, 1);
        if (!h) return StyleDIB();
        uint8_t* pHeader = h.Lock();
        dib::Put32(pHeader + kDIBHeaderSize + 4, 0x00FFFFFF);  // set pins white
        std::memcpy(DIBBits(pHeader), kBuiltInBits.data(), kBuiltInBits.size());
        return std::make_shared<const DIBHandle>(std::move(h));
    }();
    return pPicture;
}

CPinField::CPinField() : m_random(std::random_device{}()) {}

int CPinField::InitFromName(int32_t x, int32_t y, std::string_view strName, int32_t& nInterval,
                            int32_t& nWidth, int32_t& nHeight) {
    m_nRows = m_nColumns = kGridSize;
    m_nX = x;
    m_nY = y;
    m_nOffsetX = m_nOffsetY = 0;
    const CPinPicture* pPin = FindPinPicture(strName);
    if (pPin) {
        SetPicture(pPin->m_pDIB, false);
        m_nStepX = pPin->m_nStepX;
        m_nStepY = pPin->m_nStepY;
        m_nFlags = uint32_t(pPin->m_nFlags);
        m_nCellWidth = CellSize(pPin->m_nCellWidth);
        m_nCellHeight = CellSize(pPin->m_nCellHeight);
        // A single cell makes the totals below equal to the cell size, so this has to come before
        // they are computed.
        if (m_nFlags & kWholePicture) m_nRows = m_nColumns = 1;
        if (m_nFlags & kZoom) m_dScale = 0.1;
        nInterval = pPin->m_nInterval;
    } else {
        m_nStepX = 1;
        m_nStepY = 0;
        // No picture is set on this path; Layout attaches the built-in one when it sees kWander.
        m_nFlags = kMove | kWander;
        m_nCellWidth = m_nCellHeight = 5;
        nInterval = 100;
    }
    m_nTotalWidth = m_nCellWidth * m_nColumns;
    m_nTotalHeight = m_nCellHeight * m_nRows;
    nWidth = m_nTotalWidth;
    nHeight = m_nTotalHeight;
    return pPin ? 1 : 0;
}

// Clears everything derived from the old picture before checking the new one, so a rejected
// picture leaves m_pBits null and IsSet answers false. m_pBits points into the block that
// m_pPicture keeps alive, so the two must change together. The ownership flag is only a record;
// the shared pointer decides the lifetime.
void CPinField::SetPicture(StyleDIB pPicture, bool bOwned) {
    m_pPicture = std::move(pPicture);
    m_bOwnPicture = m_pPicture && bOwned;
    m_pBits = nullptr;
    m_nStride = 0;
    m_nPicWidth = m_nPicHeight = 0;
    // A picture whose block is shorter than its rows lights nothing rather than reading beyond.
    if (!m_pPicture || !DIBHolds(*m_pPicture)) return;
    const uint8_t* pHeader = m_pPicture->Lock();
    m_nPicWidth = DIBWidth(pHeader);
    m_nPicHeight = DIBHeight(pHeader);
    m_nStride = uint32_t(DIBRowBytes(m_nPicWidth, DIBBitCount(pHeader)));
    m_pBits = DIBBits(pHeader);
}

void CPinField::Layout() {
    m_cells.assign(size_t(m_nRows) * size_t(m_nColumns), kUnlit);
    m_nTotalWidth = m_nCellWidth * m_nColumns;
    m_nTotalHeight = m_nCellHeight * m_nRows;
    if (m_nFlags & kWander) SetPicture(BuiltInPinPicture(), false);
    // Restarts the count, so the current wander direction lasts a full kWanderSteps.
    m_nStepCount = 0;
}

// The zoom keeps the grid's centre: a cell shows the pin 1/scale times as far from the centre.
// Pins outside the picture (negative offsets included) are unlit.
bool CPinField::IsSet(int32_t px, int32_t py, int32_t r, int32_t c) const {
    if (!m_pBits) return false;
    if (m_nFlags & kZoom) {
        double d = 1.0 / m_dScale;
        // With 16 columns at scale 0.5, d is 2 and the centring term is 8: column 4 shows pin 0,
        // column 11 shows pin 14, and column 3 gives -2, which is unlit.
        int32_t e = int32_t(c * d) - int32_t((m_nColumns * d - m_nColumns) * 0.5);
        int32_t f = int32_t(r / m_dScale) - int32_t((m_nRows * d - m_nRows) * 0.5);
        if (e < 0 || e >= m_nColumns || f < 0 || f >= m_nRows) return false;
        // px already includes c, so adding e - c replaces the cell's own column with the zoomed
        // one.
        px += e - c;
        py += f - r;
    }
    if (px < 0 || py < 0 || px >= m_nPicWidth || py >= m_nPicHeight) return false;
    // Rows are stored bottom-up: in a picture 64 high, py 0 reads stored row 63.
    const uint8_t* pRow = m_pBits + size_t(m_nPicHeight - py - 1) * m_nStride;
    // The leftmost pin is the high bit: px 10 reads byte 1 shifted right by 5.
    return (pRow[px / 8] >> (7 - px % 8) & 1) != 0;
}

void CPinField::Step() {
    if (ExitSystem.load() != 0) return;
    if (m_nFlags & kWholePicture) {
        m_nOffsetX = Advance(m_nOffsetX, m_nStepX);
        m_nOffsetY = Advance(m_nOffsetY, m_nStepY);
        // Here the offset may run across the full picture width before it wraps or stops;
        // kStayAtEnd affects only the horizontal direction.
        if (m_nOffsetX > m_nPicWidth) m_nOffsetX = (m_nFlags & kStayAtEnd) ? m_nPicWidth : 0;
        if (m_nOffsetY > m_nPicHeight) m_nOffsetY = 0;
        return;
    }
    if (m_cells.size() == size_t(m_nRows) * size_t(m_nColumns)) {
        for (int32_t r = 0; r < m_nRows; ++r) {
            for (int32_t c = 0; c < m_nColumns; ++c) {
                // A pin that goes out passes through kGlowing for one step before kUnlit. This is
                // recorded whatever the flags say; Draw decides whether the glow is visible.
                uint8_t& cell = m_cells[size_t(r * m_nColumns + c)];
                if (IsSet(m_nOffsetX + c, m_nOffsetY + r, r, c))
                    cell = kLit;
                else
                    cell = cell == kLit ? kGlowing : kUnlit;
            }
        }
    }
    if (m_nFlags & kMove) {
        m_nOffsetX = Advance(m_nOffsetX, m_nStepX);
        m_nOffsetY = Advance(m_nOffsetY, m_nStepY);
    } else if (m_nFlags & kPage) {
        m_nOffsetX = Advance(m_nOffsetX, m_nColumns);
    }
    if (m_nFlags & kZoom) m_dScale = std::min(m_dScale + 0.1, 1.0);
    // The last full window starts at width minus columns: for 1024 and 16 that is 1008, so 1009
    // returns to 0 or, under kStayAtEnd, to 1008.
    if (m_nOffsetX > m_nPicWidth - m_nColumns)
        m_nOffsetX = (m_nFlags & kStayAtEnd) ? m_nPicWidth - m_nColumns : 0;
    if (m_nOffsetY > m_nPicHeight - m_nRows) m_nOffsetY = 0;
    ++m_nStepCount;
    if ((m_nFlags & kWander) && m_nStepCount >= kWanderSteps) {
        // Each axis draws its own sign, so after the first kWanderSteps steps the window moves
        // diagonally.
        m_nStepX = (m_random() >> 8 & 1) ? 1 : -1;
        m_nStepY = (m_random() >> 8 & 1) ? 1 : -1;
        m_nStepCount = 0;
    }
}

void CPinField::Draw(CPictureSurface& surface) const {
    if (m_nFlags & kWholePicture) {
        surface.DrawPicture(m_nX, m_nY, m_nCellWidth, m_nCellHeight, m_pPicture, m_nOffsetX,
                            m_nOffsetY, false);
        return;
    }
    // Without a matching Layout there are no cell states to index, so nothing is drawn.
    if (m_cells.size() != size_t(m_nRows) * size_t(m_nColumns)) return;
    const StyleDIB& pLit = StylePicture(26).m_pDIB;
    const StyleDIB& pGlow = StylePicture(27).m_pDIB;
    const StyleDIB& pUnlit = StylePicture(28).m_pDIB;
    for (int32_t r = 0; r < m_nRows; ++r) {
        for (int32_t c = 0; c < m_nColumns; ++c) {
            uint8_t cell = m_cells[size_t(r * m_nColumns + c)];
            // Unlit is the fallback: a glowing cell also uses it when kAfterglow is off or the
            // style has no glow picture.
            const StyleDIB* pPin = &pUnlit;
            if (cell == kLit)
                pPin = &pLit;
            else if (cell == kGlowing && (m_nFlags & kAfterglow) && pGlow)
                pPin = &pGlow;
            if (!*pPin) continue;  // the background shows
            surface.DrawPicture(m_nX + c * m_nCellWidth, m_nY + r * m_nCellHeight, m_nCellWidth,
                                m_nCellHeight, *pPin, 0, 0, false);
        }
    }
}
