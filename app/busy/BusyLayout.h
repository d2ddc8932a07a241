#pragma once

// Where the busy window puts its parts, display-free: its place on the screen, its text broken
// into lines, its hint lines and its button.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct CBusyRect {
    int32_t l = 0, t = 0, r = 0, b = 0;
    bool operator==(const CBusyRect&) const = default;
};

inline constexpr int32_t kBusyWidth = 320;
inline constexpr int32_t kBusyHeight = 160;
inline constexpr CBusyRect kBusyTextRect{112, 40, 304, 80};
inline constexpr int32_t kBusyPinX = 16;
inline constexpr int32_t kBusyPinY = 30;
inline constexpr int kBusyTimer = 2423;
inline constexpr int kBusyTimerMs = 100;
inline constexpr int kBusyButtonId = 2;
// Flag bits of the show message.
inline constexpr uint32_t kBusyFlagButton = 1;
inline constexpr uint32_t kBusyFlagHints = 2;

// The window's first place: centred across, a quarter of the free height down.
CBusyRect BusyStartRect(int32_t nScreenWidth, int32_t nScreenHeight);
// Centred on the frame's rectangle, the size kept.
CBusyRect BusyCenteredOn(const std::array<int32_t, 4>& frame);
// The two hint lines show with bit 1 and without bit 0.
bool BusyHintsShown(uint32_t nFlags);
// The hint lines' rectangles in a client area of that size: 27 to 15 and 14 to 2 pixels above
// the bottom.
std::array<CBusyRect, 2> BusyHintRects(int32_t cx, int32_t cy);
// The button: centred across, its lower edge 4 pixels above the window's.
CBusyRect BusyButtonRect(int32_t cx, int32_t cy, int32_t nButtonWidth, int32_t nButtonHeight);
// The text in lines no wider than nWidth, broken at blanks (a word wider than the line is cut
// where it no longer fits); line ends in the text break too.
std::vector<std::string> BreakBusyText(std::string_view text, int32_t nWidth,
                                       const std::function<int32_t(std::string_view)>& measure);
