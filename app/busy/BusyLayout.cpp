/*
 * Computes the busy window's rectangles and line breaks from sizes passed in, with no state and no
 * window calls. The start and centring functions work in the coordinates of the screen or frame
 * they are given; the hint and button rectangles count from the client area's own corner. Text
 * widths come from the caller's measure function, so the breaking follows whatever font that uses.
 */
#include "app/busy/BusyLayout.h"

CBusyRect BusyStartRect(int32_t nScreenWidth, int32_t nScreenHeight) {
    const int32_t x = (nScreenWidth - kBusyWidth) / 2;
    // On a 1920 by 1080 screen x is (1920 - 320) / 2 = 800 and y is (1080 - 160) / 4 = 230.
    const int32_t y = (nScreenHeight - kBusyHeight) / 4;
    return {x, y, x + kBusyWidth, y + kBusyHeight};
}

CBusyRect BusyCenteredOn(const std::array<int32_t, 4>& frame) {
    // A frame narrower than the window gives a negative offset: 200 wide puts x 60 left of the
    // frame's edge.
    const int32_t x = frame[0] + (frame[2] - frame[0] - kBusyWidth) / 2;
    const int32_t y = frame[1] + (frame[3] - frame[1] - kBusyHeight) / 2;
    return {x, y, x + kBusyWidth, y + kBusyHeight};
}

bool BusyHintsShown(uint32_t nFlags) {
    // Flags 2 show the hints, flags 3 do not: the button takes the same strip at the bottom.
    return (nFlags & kBusyFlagHints) != 0 && (nFlags & kBusyFlagButton) == 0;
}

std::array<CBusyRect, 2> BusyHintRects(int32_t cx, int32_t cy) {
    return {CBusyRect{0, cy - 27, cx, cy - 15}, CBusyRect{0, cy - 14, cx, cy - 2}};
}

CBusyRect BusyButtonRect(int32_t cx, int32_t cy, int32_t nButtonWidth, int32_t nButtonHeight) {
    const int32_t x = (cx - nButtonWidth) / 2;
    const int32_t b = cy - 4;
    return {x, b - nButtonHeight, x + nButtonWidth, b};
}

std::vector<std::string> BreakBusyText(std::string_view text, int32_t nWidth,
                                       const std::function<int32_t(std::string_view)>& measure) {
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
        lines.push_back(line);
        line.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == '\r') {
            ++i;
            continue;
        }
        if (ch == '\n') {
            // Flushes an empty line too, so two line ends in a row keep a blank line between them.
            flush();
            ++i;
            continue;
        }
        if (ch == ' ') {
            // Blanks at the start of a line are dropped; inside one they are kept until the next
            // word decides whether they stay.
            if (!line.empty()) line += ' ';
            ++i;
            continue;
        }
        size_t nEnd = text.find_first_of(" \r\n", i);
        if (nEnd == std::string_view::npos) nEnd = text.size();
        std::string_view word = text.substr(i, nEnd - i);
        i = nEnd;
        std::string candidate = line + std::string(word);
        if (measure(candidate) <= nWidth) {
            line = std::move(candidate);
            continue;
        }
        // The blanks before the word end the line.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (!line.empty()) flush();
        // A word wider than the line goes on as many lines as it needs.
        for (char c : word) {
            // The check for an empty line gives every line at least one character, even when a
            // single one is wider than nWidth.
            if (!line.empty() && measure(line + c) > nWidth) flush();
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) flush();
    return lines;
}
