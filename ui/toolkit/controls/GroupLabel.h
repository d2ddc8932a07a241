#pragma once

// Where a group label puts its caption and its etched lines, display-free.
#include <cstdint>
#include <string>
#include <string_view>

enum class EGroupLabelAlign { Left, Centre, Right };

struct CLabelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right; }
    bool operator==(const CLabelRect&) const = default;
};

struct CGroupLabelLayout {
    bool m_bText = false;
    CLabelRect m_text;   // where the caption goes, aligned to its bottom
    CLabelRect m_line;   // the first etched line; not drawn when empty
    CLabelRect m_line2;  // the second line of a centred caption; not drawn when empty
};

// Client rectangle rc, caption of tw × th pixels (tw = th = 0 with bText false for none).
CGroupLabelLayout LayoutGroupLabel(const CLabelRect& rc, bool bText, int32_t tw, int32_t th,
                                   EGroupLabelAlign align);
// The window-text get answer: at most nSize - 1 characters; the count copied.
int32_t CopyLabelText(std::string_view strText, char* pBuffer, int32_t nSize);
