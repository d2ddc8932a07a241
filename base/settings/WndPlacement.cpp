/*
 * Turns a window placement into a fixed 44-byte record and back, and decides whether a stored one
 * may still be applied. Saving encodes the fields and hands the bytes to the registry layer;
 * loading fetches and decodes them, then passes the result through the correction, which needs no
 * window. Writer and reader share no layout table, so their field order must change together.
 */
#include "base/settings/WndPlacement.h"

#include <algorithm>

#include "base/settings/Registry.h"

namespace {

constexpr char kSection[] = "WndPlacement";
constexpr int32_t kMinNormalSize = 100;
constexpr int32_t kCornerSquare = 20;
constexpr int32_t kDesktopBottomMargin = 50;

// The cursor only moves forward and is not checked: a placement is exactly eleven 32-bit words (3
// numbers, 2 points of 2, 1 rectangle of 4), and a twelfth would land past the array.
class CPlacementWriter {
public:
    void Put(uint32_t n) {
        // Shifting puts the low byte first whatever the host's byte order: 300 becomes 2C 01 00
        // 00.
        for (int i = 0; i < 4; ++i) m_bytes[m_nAt++] = uint8_t(n >> (8 * i));
    }
    void Put(const CPointL& pt) {
        Put(uint32_t(pt.x));
        Put(uint32_t(pt.y));
    }
    void Put(const CRectL& rc) {
        for (int32_t n : {rc.nLeft, rc.nTop, rc.nRight, rc.nBottom}) Put(uint32_t(n));
    }
    std::array<uint8_t, kWndPlacementBytes> m_bytes{};

private:
    size_t m_nAt = 0;
};

// Has no bounds check of its own, so the size must be tested before the first Word, as
// WndPlacementFromBytes does.
class CPlacementReader {
public:
    explicit CPlacementReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    uint32_t Word() {
        uint32_t n = 0;
        for (int i = 0; i < 4; ++i) n |= uint32_t(m_bytes[m_nAt++]) << (8 * i);
        return n;
    }
    int32_t Int() { return int32_t(Word()); }
    CPointL Point() {
        CPointL pt;
        pt.x = Int();
        pt.y = Int();
        return pt;
    }
    CRectL Rect() {
        CRectL rc;
        rc.nLeft = Int();
        rc.nTop = Int();
        rc.nRight = Int();
        rc.nBottom = Int();
        return rc;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
};

// Rectangles as the platform intersects them: right and bottom edges lie outside.
bool RectsMeet(const CRectL& a, const CRectL& b) {
    // The comparisons are strict: rectangles that merely share an edge do not meet, and an empty
    // one meets nothing.
    return std::max(a.nLeft, b.nLeft) < std::min(a.nRight, b.nRight) &&
           std::max(a.nTop, b.nTop) < std::min(a.nBottom, b.nBottom);
}

// Edges moved in 64 bits, so that a stored rectangle near the integer limits cannot overflow.
int32_t AtLeast(int32_t nEdge, int32_t nFrom, int32_t nSize) {
    // From 2147483600 with size 100 the sum is 2147483700, which the clamp brings down to
    // 2147483647.
    int64_t nMin = int64_t(nFrom) + nSize;
    return int32_t(std::clamp<int64_t>(std::max<int64_t>(nEdge, nMin), INT32_MIN, INT32_MAX));
}

}  // namespace

std::array<uint8_t, kWndPlacementBytes> WndPlacementBytes(const CWndPlacement& placement) {
    CPlacementWriter writer;
    writer.Put(placement.m_nLength);
    writer.Put(placement.m_nFlags);
    writer.Put(placement.m_nShowCmd);
    writer.Put(placement.m_ptMinPosition);
    writer.Put(placement.m_ptMaxPosition);
    writer.Put(placement.m_rcNormalPosition);
    return writer.m_bytes;
}

std::optional<CWndPlacement> WndPlacementFromBytes(std::span<const uint8_t> bytes) {
    if (bytes.size() != kWndPlacementBytes) return std::nullopt;
    CPlacementReader reader(bytes);
    CWndPlacement placement;
    placement.m_nLength = reader.Word();
    placement.m_nFlags = reader.Word();
    placement.m_nShowCmd = reader.Word();
    placement.m_ptMinPosition = reader.Point();
    placement.m_ptMaxPosition = reader.Point();
    placement.m_rcNormalPosition = reader.Rect();
    return placement;
}

bool SaveWndPlacement(std::string_view strName, CWndPlacement placement) {
    placement.m_nLength = kWndPlacementBytes;
    std::array<uint8_t, kWndPlacementBytes> bytes = WndPlacementBytes(placement);
    return RegPutBinary(kSection, strName, bytes);
}

std::optional<CWndPlacement> ReadWndPlacement(std::string_view strName) {
    std::array<uint8_t, kWndPlacementBytes> bytes{};
    if (!RegGetBinary(kSection, strName, bytes)) return std::nullopt;
    return WndPlacementFromBytes(bytes);
}

std::optional<CWndPlacement> CorrectWndPlacement(CWndPlacement placement, bool bShowNormal,
                                                 const CRectL& desktop) {
    if (bShowNormal) placement.m_nShowCmd = kShowNormal;
    CRectL reduced = desktop;
    // With a desktop bottom of 1080 the limit is 1030: a window whose top is at 1029 can pass, one
    // at 1030 is refused.
    reduced.nBottom -= kDesktopBottomMargin;
    CRectL& rc = placement.m_rcNormalPosition;
    // Only the right and bottom edges move, so the top-left corner tested below stays as stored.
    // Inverted edges are mended too: left 500 with right 200 gives right 600.
    rc.nRight = AtLeast(rc.nRight, rc.nLeft, kMinNormalSize);
    rc.nBottom = AtLeast(rc.nBottom, rc.nTop, kMinNormalSize);
    CRectL corner{rc.nLeft, rc.nTop, AtLeast(rc.nLeft, rc.nLeft, kCornerSquare),
                  AtLeast(rc.nTop, rc.nTop, kCornerSquare)};
    if (!RectsMeet(corner, reduced)) return std::nullopt;
    placement.m_nLength = kWndPlacementBytes;
    return placement;
}

int LoadWndPlacement(std::string_view strName, bool bShowNormal, const CRectL& desktop,
                     std::optional<CWndPlacement>* pApply) {
    // Reset before the first return, so a reused optional holds no earlier placement when the
    // result is 0.
    if (pApply) pApply->reset();
    std::optional<CWndPlacement> stored = ReadWndPlacement(strName);
    if (!stored) return 0;
    std::optional<CWndPlacement> corrected = CorrectWndPlacement(*stored, bShowNormal, desktop);
    if (pApply) *pApply = corrected;
    return 1;
}
