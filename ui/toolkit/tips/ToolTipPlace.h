#pragma once

// Where a tooltip goes: below the pointer, kept on the desktop. Display-free, so that the
// placement is tested without a screen.
#include <cstdint>

struct CToolTipRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const CToolTipRect&) const = default;
};

// The space below the pointer left free for the pointer itself.
inline constexpr int32_t kToolTipPointerGap = 19;

// For a hint measured (with a "1" appended) as nTextWidth × nTextHeight, shown at the screen
// point (x, y): nTextWidth × (nTextHeight + nTextHeight / 4) at (x, y + 19), moved left to end
// at the desktop's right edge and up to end 19 pixels above its bottom when it would not.
CToolTipRect PlaceToolTip(int32_t x, int32_t y, int32_t nTextWidth, int32_t nTextHeight,
                          int32_t nDesktopRight, int32_t nDesktopBottom);
