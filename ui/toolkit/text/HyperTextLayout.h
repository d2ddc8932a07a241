#pragma once

// The hypertext view's display-free half: the layout of its marked-up text into runs and
// bullets, the links, scrolling and what the pointer is over. The window (HyperTextWnd_ui.h)
// measures, paints and forwards its events here.
//
// Mark-up: plain characters as they are, CR and LF ignored, "\x" shows x; "<P>" a line break,
// "<L>" an empty line in between, "<B>" a bullet, "<A target>" ... "</A>" a link whose target
// runs as a script action ("()" appended unless it ends with ")"); tag letters in either case.
// An unknown or malformed tag ends the layout there.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kHyperTextRun = 0;
inline constexpr int32_t kHyperTextBullet = 1;

struct HyperTextItem {
    int32_t m_nKind = kHyperTextRun;
    // In content coordinates; right and bottom are outside the item.
    int32_t m_nLeft = 0;
    int32_t m_nTop = 0;
    int32_t m_nRight = 0;
    int32_t m_nBottom = 0;
    std::string m_strText;  // empty for a bullet
    int32_t m_nLink = -1;   // index into the link targets, -1 for none
    bool Contains(int32_t x, int32_t y) const {
        return x >= m_nLeft && x < m_nRight && y >= m_nTop && y < m_nBottom;
    }
};

// Widths of runs in the normal font, which also gives the line height. Links are measured in
// the link font they are drawn in: measured in the normal one, a wider link font would cover
// the blank after the link.
class CHyperTextMeasurer {
public:
    virtual ~CHyperTextMeasurer() = default;
    virtual int32_t TextWidth(std::string_view strRun) = 0;
    virtual int32_t LinkTextWidth(std::string_view strRun) { return TextWidth(strRun); }
    virtual int32_t LineHeight() = 0;
};

inline constexpr int32_t kHyperTextBulletWidth = 12;
inline constexpr int32_t kHyperTextLineGap = 3;
// The longest link target, without its ">".
inline constexpr size_t kHyperTextMaxTarget = 257;
// The pending run holds 512 characters with its terminator; a run without a break that gets
// this long is placed and the text goes on after it on the same line.
inline constexpr size_t kHyperTextMaxRun = 511;

struct CHyperTextLayout {
    std::vector<HyperTextItem> m_items;
    std::vector<std::string> m_links;
    // y below the last line minus the client height; none when the layout ended early (no
    // text, or a malformed tag), which leaves the scroll range as it was.
    std::optional<int32_t> m_nScrollMax;
};

// The text ends at its first NUL; null is no text.
CHyperTextLayout LayoutHyperText(const char* pszSource, int32_t nClientWidth,
                                 int32_t nClientHeight, CHyperTextMeasurer& measurer);

enum class EHyperTextScroll {
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    ThumbPosition,
    ThumbTrack,
    Top,
    Bottom,
    Other,  // the offset stays
};
inline constexpr int32_t kHyperTextLineScroll = 5;
inline constexpr int32_t kHyperTextPageScroll = 30;

// The new vertical offset for a scroll request.
int32_t HyperTextScroll(EHyperTextScroll eRequest, int32_t nOffset, int32_t nThumb,
                        int32_t nScrollMax);

// The view's state between layouts: its own copy of the text, the layout and the offsets.
class CHyperTextView {
public:
    // An owned copy; null clears the text.
    void SetText(const char* pszText);
    bool HasText() const { return m_strSource.has_value(); }
    const std::string* Text() const { return m_strSource ? &*m_strSource : nullptr; }

    // Lays the text out again. The result says whether the scroll bar shows (with the range 0
    // to ScrollMax()), hides, or stays as it was.
    enum class EScrollBar { Unchanged, Hidden, Shown };
    EScrollBar Layout(int32_t nClientWidth, int32_t nClientHeight, CHyperTextMeasurer& measurer);

    const std::vector<HyperTextItem>& Items() const { return m_items; }
    const std::vector<std::string>& Links() const { return m_links; }
    int32_t ScrollMax() const { return m_nScrollMax; }
    int32_t OffsetX() const { return m_nOffsetX; }
    int32_t OffsetY() const { return m_nOffsetY; }

    // The first item under a client point; null for none.
    const HyperTextItem* ItemAt(int32_t x, int32_t y) const;
    bool IsOverLink(int32_t x, int32_t y) const;
    // Whether the item, shifted by the offsets, meets a client area of that size.
    bool IsVisible(const HyperTextItem& item, int32_t nClientWidth, int32_t nClientHeight) const;
    // A click at a client point: a link's target runs on a new script thread. False when the
    // point is on no item (the window's default handling).
    bool Click(int32_t x, int32_t y) const;
    // Answers the new offset, which the scroll bar then shows.
    int32_t Scroll(EHyperTextScroll eRequest, int32_t nThumb);

private:
    std::optional<std::string> m_strSource;
    std::vector<std::string> m_links;
    int32_t m_nOffsetX = 0;  // always 0: the view only scrolls vertically
    int32_t m_nOffsetY = 0;
    std::vector<HyperTextItem> m_items;
    int32_t m_nScrollMax = 0;
};
