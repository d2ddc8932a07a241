/*
 * Computes the rectangles of a group label's caption and etched lines from sizes alone, and copies
 * label text into a caller's buffer. Without a caption one line spans the whole width.
 */
#include "ui/toolkit/controls/GroupLabel.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kGap = 6;

// Half of n, rounded away from zero.
int32_t HalfAway(int32_t n) { return n >= 0 ? (n + 1) / 2 : -((-n + 1) / 2); }
}  // namespace

CGroupLabelLayout LayoutGroupLabel(const CLabelRect& rc, bool bText, int32_t tw, int32_t th,
                                   EGroupLabelAlign align) {
    CGroupLabelLayout out;
    const int32_t cx = rc.right - rc.left;
    const int32_t cy = rc.bottom - rc.top;
    out.m_line = rc;
    // The line is two pixels high about the middle: a height of 20 gives 9 to 11.
    out.m_line.top = rc.top + HalfAway(cy) - 1;
    out.m_line.bottom = out.m_line.top + 2;
    if (!bText) return out;

    out.m_bText = true;
    CLabelRect& t = out.m_text;
    t = {rc.left, rc.top, rc.left + tw, rc.top + th};
    // Negative when the caption is taller than the rectangle: 10 against 13 gives -2, so it sticks
    // out above.
    const int32_t dy = HalfAway(cy - th);
    t.top += dy;
    t.bottom += dy;
    switch (align) {
        case EGroupLabelAlign::Centre: {
            const int32_t dx = HalfAway(cx - tw);
            t.left += dx;
            t.right += dx;
            out.m_line.right = cx / 2 - tw / 2 - kGap;
            out.m_line2 = out.m_line;
            out.m_line2.left = out.m_line.right + 2 * kGap + tw;
            out.m_line2.right = rc.right;
            break;
        }
        case EGroupLabelAlign::Right:
            t.left = rc.right - tw;
            t.right = rc.right;
            out.m_line.right = rc.right - tw - kGap;
            break;
        case EGroupLabelAlign::Left:
            // A caption that is too wide puts left past right, which makes the line empty and so
            // not drawn.
            out.m_line.left = t.right + kGap;
            break;
    }
    return out;
}

int32_t CopyLabelText(std::string_view strText, char* pBuffer, int32_t nSize) {
    if (nSize <= 0 || !pBuffer) return 0;
    // One place is kept for the terminator: "Label" with nSize 4 copies "Lab" and answers 3.
    const auto n = static_cast<int32_t>(std::min<size_t>(strText.size(), static_cast<size_t>(nSize - 1)));
    std::memcpy(pBuffer, strText.data(), static_cast<size_t>(n));
    pBuffer[n] = '\0';
    return n;
}
