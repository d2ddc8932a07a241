/*
 * Turns marked-up text into positioned runs and bullets, and keeps the link targets and scroll
 * offset that go with them. The layouter reads the source once from left to right: characters
 * collect in a pending run, which becomes an item when the line is full, the run reaches its
 * length limit, a tag is accepted or the text ends. The view keeps the latest layout and answers
 * hit tests, clicks and scroll requests from it. New text takes effect only at the next Layout
 * call, for which the caller supplies the measurer.
 */
#include "ui/toolkit/text/HyperTextLayout.h"

#include <algorithm>
#include <cstring>

#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"

namespace {

bool IsBreakChar(char ch) { return ch == ',' || ch == '.' || ch == ':' || ch == ';' || ch == ' '; }

char Upper(char ch) { return ch >= 'a' && ch <= 'z' ? char(ch - 'a' + 'A') : ch; }

class CLayouter {
public:
    CLayouter(int32_t nWidth, CHyperTextMeasurer& measurer)
        : m_measurer(measurer), m_nWidth(nWidth), m_nLine(measurer.LineHeight()) {}

    // False where a malformed or unknown tag ends the layout.
    bool Run(std::string_view text) {
        size_t i = 0;
        while (i < text.size()) {
            char ch = text[i];
            if (ch == '\r' || ch == '\n') {
                ++i;
            } else if (ch == '\\') {
                // A backslash before CR or LF shows nothing and takes that character with it. One
                // at the very end is dropped; the index then passes the end, which the loop test
                // allows for.
                if (i + 1 < text.size() && text[i + 1] != '\r' && text[i + 1] != '\n')
                    Plain(text[i + 1]);
                i += 2;
            } else if (ch == '<') {
                if (!Tag(text, i)) return false;
            } else {
                Plain(ch);
                ++i;
            }
        }
        if (!m_strRun.empty()) Place();
        // The last line counts with its gap, so 40 lines of height 16 end at 40 * 19 = 760. An
        // empty text still counts as one line.
        m_nY += m_nLine + kHyperTextLineGap;
        return true;
    }

    CHyperTextLayout m_out;
    int32_t m_nY = 0;

private:
    // Measures the whole run again for each character and wraps once a break is known and the
    // right edge is reached. At width 100 with characters 10 wide, "aaaa bbbbb" reaches the edge
    // at its tenth character: "aaaa " is placed and "bbbbb" opens the next line.
    void Plain(char ch) {
        m_strRun += ch;
        m_nRunWidth = RunWidth();
        if (m_nBreak < 0 || m_nRunX + m_nRunWidth < m_nWidth) {
            // A run that fills the window by itself may break at its latest character, which cuts
            // a long word: at width 100, ten characters of 10 stay and the eleventh wraps.
            size_t nPos = m_strRun.size() - 1;
            // A break before the run's first character would leave an empty line.
            if (nPos > 0 && (IsBreakChar(ch) || m_nRunWidth >= m_nWidth)) m_nBreak = int32_t(nPos);
            if (m_strRun.size() >= kHyperTextMaxRun) {
                Place();
                m_nBreak = -1;
            }
            return;
        }
        // The rest is saved before the resize cuts it off. Both parts are measured afresh, because
        // Place takes the item's width from m_nRunWidth.
        std::string strRest = m_strRun.substr(size_t(m_nBreak) + 1);
        m_strRun.resize(size_t(m_nBreak) + 1);
        m_nRunWidth = RunWidth();
        Place();
        m_strRun = std::move(strRest);
        m_nRunWidth = RunWidth();
        m_nRunX = 0;
        m_nY += m_nLine + kHyperTextLineGap;
        m_nBreak = -1;
    }

    int32_t RunWidth() {
        return m_bInLink ? m_measurer.LinkTextWidth(m_strRun) : m_measurer.TextWidth(m_strRun);
    }

    // The run becomes an item and the next one starts right after it.
    void Place() {
        if (m_strRun.empty()) return;
        // Links do not nest, so the open one is the last in the list. A link wrapped over two
        // lines gives two items with the same index.
        AddItem(kHyperTextRun, m_nRunWidth, std::move(m_strRun),
                m_bInLink ? int32_t(m_out.m_links.size()) - 1 : -1);
        m_strRun.clear();
        m_nRunWidth = 0;
    }

    // An item one line high at the run's start, which moves on past it.
    void AddItem(int32_t nKind, int32_t nWidth, std::string strText, int32_t nLink) {
        HyperTextItem item;
        item.m_nKind = nKind;
        item.m_nLeft = m_nRunX;
        item.m_nTop = m_nY;
        item.m_nRight = m_nRunX + nWidth;
        // The gap below the line belongs to no item, so a point between two lines hits nothing.
        item.m_nBottom = m_nY + m_nLine;
        item.m_strText = std::move(strText);
        item.m_nLink = nLink;
        m_out.m_items.push_back(std::move(item));
        m_nRunX += nWidth;
    }

    // Handles the tag whose "<" is at i and moves i past its ">"; on false i is unchanged. Reading
    // past the end gives a NUL, which matches no tag letter, so a cut-off tag is refused.
    bool Tag(std::string_view text, size_t& i) {
        auto at = [&](size_t n) { return n < text.size() ? Upper(text[n]) : '\0'; };
        char chTag = at(i + 1);
        // The index refers to the pending run, which an accepted tag places. Kept, it would point
        // into text that is gone.
        m_nBreak = -1;
        if (chTag == 'P' || chTag == 'L' || chTag == 'B') {
            if (at(i + 2) != '>') return false;
            Place();
            if (chTag == 'B') {
                AddItem(kHyperTextBullet, kHyperTextBulletWidth, {}, -1);
            } else {
                m_nRunX = 0;
                // With a line height of 16, P moves down 19 and L moves down 35. An open link
                // carries on after the break.
                m_nY += (chTag == 'L' ? 2 * m_nLine : m_nLine) + kHyperTextLineGap;
            }
            i += 3;
            return true;
        }
        if (chTag == 'A') {
            if (m_bInLink) return false;
            size_t nStart = i + 2;
            size_t nEnd = text.find('>', nStart);
            if (nEnd == std::string_view::npos || nEnd - nStart > kHyperTextMaxTarget) return false;
            // Placed while m_bInLink is still false, so the text before the link gets neither its
            // font nor its index. The target keeps its leading blank: "<A Go>" gives " Go()",
            // while "<A Go(1)>" stays " Go(1)".
            Place();
            std::string strTarget(text.substr(nStart, nEnd - nStart));
            if (strTarget.empty() || strTarget.back() != ')') strTarget += "()";
            m_out.m_links.push_back(std::move(strTarget));
            m_bInLink = true;
            i = nEnd + 1;
            return true;
        }
        if (chTag == '/') {
            if (!m_bInLink || at(i + 2) != 'A' || at(i + 3) != '>') return false;
            // Placed before the flag is cleared, or the link's last run would lose its index.
            Place();
            m_bInLink = false;
            i += 4;
            return true;
        }
        return false;
    }

    CHyperTextMeasurer& m_measurer;
    int32_t m_nWidth;
    int32_t m_nLine;
    std::string m_strRun;
    int32_t m_nRunX = 0;
    int32_t m_nRunWidth = 0;
    bool m_bInLink = false;
    int32_t m_nBreak = -1;  // index in the run, -1 for none
};

}  // namespace

// Items placed before a refused tag are still returned, only without a scroll maximum. The maximum
// is negative for a short text: one line of 19 in a height of 200 gives -181.
CHyperTextLayout LayoutHyperText(const char* pszSource, int32_t nClientWidth,
                                 int32_t nClientHeight, CHyperTextMeasurer& measurer) {
    if (!pszSource) return {};
    CLayouter layouter(nClientWidth, measurer);
    bool bComplete = layouter.Run(std::string_view(pszSource, std::strlen(pszSource)));
    CHyperTextLayout out = std::move(layouter.m_out);
    if (bComplete) out.m_nScrollMax = layouter.m_nY - nClientHeight;
    return out;
}

// Offsets stay within 0 and the maximum, whatever the request.
int32_t HyperTextScroll(EHyperTextScroll eRequest, int32_t nOffset, int32_t nThumb,
                        int32_t nScrollMax) {
    int32_t nNew = nOffset;
    switch (eRequest) {
        case EHyperTextScroll::LineUp: nNew = nOffset - kHyperTextLineScroll; break;
        case EHyperTextScroll::LineDown: nNew = nOffset + kHyperTextLineScroll; break;
        case EHyperTextScroll::PageUp: nNew = nOffset - kHyperTextPageScroll; break;
        case EHyperTextScroll::PageDown: nNew = nOffset + kHyperTextPageScroll; break;
        case EHyperTextScroll::ThumbPosition:
        case EHyperTextScroll::ThumbTrack: nNew = nThumb; break;
        case EHyperTextScroll::Top: nNew = 0; break;
        case EHyperTextScroll::Bottom: nNew = nScrollMax; break;
        case EHyperTextScroll::Other: break;
    }
    // std::clamp needs its lower bound no greater than the upper, and the maximum can be negative,
    // hence the inner max. From 90 with a maximum of 100, PageDown asks for 120 and gets 100.
    return std::clamp(nNew, 0, std::max(nScrollMax, 0));
}

// Items and links still belong to the old text until Layout runs.
void CHyperTextView::SetText(const char* pszText) {
    if (pszText)
        m_strSource = std::string(pszText);
    else
        m_strSource.reset();
}

CHyperTextView::EScrollBar CHyperTextView::Layout(int32_t nClientWidth, int32_t nClientHeight,
                                                  CHyperTextMeasurer& measurer) {
    CHyperTextLayout layout =
        LayoutHyperText(m_strSource ? m_strSource->c_str() : nullptr, nClientWidth, nClientHeight, measurer);
    // Items hold indexes into the links, so both lists are replaced together. Pointers from ItemAt
    // do not survive this.
    m_items = std::move(layout.m_items);
    m_links = std::move(layout.m_links);
    if (!layout.m_nScrollMax) return EScrollBar::Unchanged;
    m_nScrollMax = *layout.m_nScrollMax;
    // A text that no longer needs the scroll bar must not stay scrolled out of sight.
    m_nOffsetX = m_nOffsetY = 0;
    return m_nScrollMax < 1 ? EScrollBar::Hidden : EScrollBar::Shown;
}

// Shifts the client point into content coordinates: with an offset of 30, client y 10 looks up
// content y 40.
const HyperTextItem* CHyperTextView::ItemAt(int32_t x, int32_t y) const {
    for (const HyperTextItem& item : m_items)
        if (item.Contains(x + m_nOffsetX, y + m_nOffsetY)) return &item;
    return nullptr;
}

bool CHyperTextView::IsOverLink(int32_t x, int32_t y) const {
    const HyperTextItem* pItem = ItemAt(x, y);
    return pItem && pItem->m_nLink >= 0;
}

bool CHyperTextView::IsVisible(const HyperTextItem& item, int32_t nClientWidth,
                               int32_t nClientHeight) const {
    int32_t nLeft = item.m_nLeft - m_nOffsetX, nTop = item.m_nTop - m_nOffsetY;
    int32_t nRight = item.m_nRight - m_nOffsetX, nBottom = item.m_nBottom - m_nOffsetY;
    return nLeft < nClientWidth && nRight > 0 && nTop < nClientHeight && nBottom > 0;
}

// Plain text and bullets also answer true, though nothing runs for them.
bool CHyperTextView::Click(int32_t x, int32_t y) const {
    const HyperTextItem* pItem = ItemAt(x, y);
    if (!pItem) return false;
    if (pItem->m_nLink < 0 || size_t(pItem->m_nLink) >= m_links.size()) return true;
    const std::string& strTarget = m_links[size_t(pItem->m_nLink)];
    ScriptPort()->ExecStringOnThread(strTarget.c_str(), uint32_t(strTarget.size()));
    return true;
}

int32_t CHyperTextView::Scroll(EHyperTextScroll eRequest, int32_t nThumb) {
    m_nOffsetY = HyperTextScroll(eRequest, m_nOffsetY, nThumb, m_nScrollMax);
    return m_nOffsetY;
}
