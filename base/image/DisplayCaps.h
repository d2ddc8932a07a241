#pragma once

#include <cstdint>

// The display's device capabilities by the platform's capability index, for scripts. The
// user-interface toolkit reads the screen (ToolkitPort()->DisplayFacts()); without it there is
// no display.

// What the screen tells of itself.
struct CDisplayFacts {
    int32_t m_nWidth = 0;  // pixels
    int32_t m_nHeight = 0;
    int32_t m_nBitsPerPixel = 0;
    int32_t m_nDpiX = 0;
    int32_t m_nDpiY = 0;
    int32_t m_nRefreshHz = 0;  // 0 when the system does not say
};

// Capability indexes answered from the facts; any other index answers 0, as the platform's
// query does for a capability a display lacks.
inline constexpr int32_t kCapTechnology = 2;
inline constexpr int32_t kCapHorzSize = 4;  // millimetres
inline constexpr int32_t kCapVertSize = 6;
inline constexpr int32_t kCapHorzRes = 8;
inline constexpr int32_t kCapVertRes = 10;
inline constexpr int32_t kCapBitsPixel = 12;
inline constexpr int32_t kCapPlanes = 14;
inline constexpr int32_t kCapNumColors = 24;
inline constexpr int32_t kCapLogPixelsX = 88;
inline constexpr int32_t kCapLogPixelsY = 90;
inline constexpr int32_t kCapVRefresh = 116;
inline constexpr int32_t kCapDesktopVertRes = 117;
inline constexpr int32_t kCapDesktopHorzRes = 118;

int32_t DisplayCapOf(const CDisplayFacts& facts, int32_t nIndex);

// The capability of the screen; -1 without a display.
int32_t DisplayCaps(int32_t nIndex);
