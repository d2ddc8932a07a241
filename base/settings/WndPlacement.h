#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Windows remember where they were in "WndPlacement"\<window name>: the platform's 44-byte
// placement record, stored raw. Applying it to a window belongs to the window system; what is
// applied is decided here.

struct CPointL {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const CPointL&) const = default;
};
struct CRectL {
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
    bool operator==(const CRectL&) const = default;
};

inline constexpr uint32_t kWndPlacementBytes = 44;
inline constexpr uint32_t kShowNormal = 1;

struct CWndPlacement {
    uint32_t m_nLength = kWndPlacementBytes;
    uint32_t m_nFlags = 0;
    uint32_t m_nShowCmd = kShowNormal;
    CPointL m_ptMinPosition;
    CPointL m_ptMaxPosition;
    CRectL m_rcNormalPosition;
    bool operator==(const CWndPlacement&) const = default;
};

// The record's bytes, little-endian, in field order.
std::array<uint8_t, kWndPlacementBytes> WndPlacementBytes(const CWndPlacement& placement);
// None unless there are exactly 44 bytes.
std::optional<CWndPlacement> WndPlacementFromBytes(std::span<const uint8_t> bytes);

// Stores the placement (its length set to 44) under "WndPlacement"\<name>; false when the
// settings refuse it.
bool SaveWndPlacement(std::string_view strName, CWndPlacement placement);
// The stored placement; none when missing or not 44 bytes.
std::optional<CWndPlacement> ReadWndPlacement(std::string_view strName);

// The placement to apply, or none to leave the window where it is: with bShowNormal the show
// command becomes normal; the normal rectangle grows to at least 100 × 100; it is applied (with
// the length 44) only when the 20 × 20 square at its top-left corner meets the desktop
// rectangle with the bottom raised by 50.
std::optional<CWndPlacement> CorrectWndPlacement(CWndPlacement placement, bool bShowNormal,
                                                 const CRectL& desktop);

// LoadWndPlacement without the window: 0 when nothing is stored; else 1, with *pApply set to
// the corrected placement when it is to be applied and reset otherwise.
int LoadWndPlacement(std::string_view strName, bool bShowNormal, const CRectL& desktop,
                     std::optional<CWndPlacement>* pApply);
