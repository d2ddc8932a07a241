/*
 * Keeps a grid of panes as plain data and computes their rectangles without touching a window. A
 * child sits in a cell because its control id encodes that row and column, so hiding, showing and
 * swapping work by rewriting ids while child indexes stay fixed. Layout turns ideal sizes into
 * current sizes and then into rectangles for panes and bars. ClampIdealSizes compares ideal sizes
 * with the current sizes of the previous layout, so it has to run before the next Layout
 * overwrites them.
 */
#include "app/frame/SplitterWndEx.h"

#include <algorithm>
#include <cassert>
#include <climits>

namespace {

// Every entry but the last at its ideal size (0 when below its minimum: too small to see), the
// last taking what is left; an entry that no longer fits gets what is left, the rest nothing.
void LayoutRowCol(std::vector<CSplitRowCol>& infos, int32_t nCount, int32_t nSize, int32_t nGap) {
    int32_t nLeft = std::max(nSize, 0);
    for (int32_t i = 0; i < nCount; ++i) {
        CSplitRowCol& info = infos[size_t(i)];
        // INT_MAX makes the last entry take whatever is left, even less than its minimum. With
        // size 207, gap 7 and a first ideal of 100, the first gets 100 and the last 207 - 100 - 7
        // = 100.
        int32_t nWant = i == nCount - 1 ? INT_MAX : info.nIdealSize;
        if (nWant < info.nMinSize) nWant = 0;
        info.nCurSize = std::min(nWant, nLeft);
        nLeft -= info.nCurSize;
        if (i < nCount - 1) nLeft = std::max(nLeft - nGap, 0);
    }
}

}  // namespace

CSplitterModel::CSplitterModel(int32_t nRows, int32_t nCols)
    : m_nRows(nRows), m_nCols(nCols), m_nMaxRows(nRows), m_nMaxCols(nCols),
      m_rows(size_t(nRows) + 1), m_cols(size_t(nCols) + 1) {
    // Ids step by 16 per row, so a row has column numbers 0 to 15. The limit of 15 columns leaves
    // one number free, where HideColumn parks the hidden pane.
    assert(nRows >= 1 && nCols >= 1 && nRows <= 16 && nCols <= 15);
}

size_t CSplitterModel::AddChild(int32_t nId, bool bVisible) {
    m_children.push_back({nId, bVisible});
    return m_children.size() - 1;
}

int32_t CSplitterModel::FindChild(int32_t nId) const {
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].nId == nId) return int32_t(i);
    return -1;
}

int32_t CSplitterModel::HideColumn(int32_t nCol, int32_t nActive) {
    if (nCol < 0 || nCol >= m_nCols || m_nCols < 2) return -1;
    m_nHiddenCol = nCol;
    int32_t nActivate = -1;
    if (nActive >= 0) {
        // A child that waits outside the grid can have an id below the first pane's; the negative
        // result then rules it out.
        const int32_t nId = m_children[size_t(nActive)].nId - kFirstPaneId;
        if (nId >= 0 && nId % 16 == nCol) {
            const int32_t nNext = nCol + 1 >= m_nCols ? 0 : nCol + 1;
            // The neighbour is looked up before the ids are renumbered. The result is a child
            // index, so it stays valid afterwards.
            nActivate = PaneAt(nId / 16, nNext);
        }
    }
    for (int32_t nRow = 0; nRow < m_nRows; ++nRow) {
        const int32_t nHidden = PaneAt(nRow, nCol);
        if (nHidden >= 0) {
            m_children[size_t(nHidden)].bVisible = false;
            // The hidden pane moves one past the old last column, which frees its id for the pane
            // to its right. Hiding column 1 of 3 gives it column 3, and column 2 becomes column 1.
            m_children[size_t(nHidden)].nId = PaneId(nRow, m_nCols);
        }
        for (int32_t c = nCol + 1; c < m_nCols; ++c)
            if (int32_t n = PaneAt(nRow, c); n >= 0) m_children[size_t(n)].nId = PaneId(nRow, c - 1);
    }
    --m_nCols;
    // The hidden column's ideal width goes into the slot just past the remaining columns, where
    // ShowColumn picks it up.
    m_cols[size_t(m_nCols)].nIdealSize = m_cols[size_t(nCol)].nIdealSize;
    return nActivate;
}

void CSplitterModel::ShowColumn() {
    const int32_t nCol = m_nHiddenCol;
    if (nCol < 0) return;
    m_nHiddenCol = -1;
    const int32_t nKept = m_cols[size_t(m_nCols)].nIdealSize;
    ++m_nCols;
    for (int32_t nRow = 0; nRow < m_nRows; ++nRow) {
        // With the count raised again, m_nCols is the column number under which HideColumn parked
        // the pane.
        const int32_t nShown = FindChild(PaneId(nRow, m_nCols));
        if (nShown >= 0) m_children[size_t(nShown)].bVisible = true;
        // From the right, so that no two panes share an id on the way.
        for (int32_t c = m_nCols - 2; c >= nCol; --c)
            if (int32_t n = PaneAt(nRow, c); n >= 0) m_children[size_t(n)].nId = PaneId(nRow, c + 1);
        // The returning pane takes its id last, once the loop has emptied that column. With column
        // 1 of 3 hidden, the pane at 1 moves to 2 first, then the parked one goes from 3 to 1.
        if (nShown >= 0) m_children[size_t(nShown)].nId = PaneId(nRow, nCol);
    }
    for (int32_t c = m_nCols - 1; c > nCol; --c)
        m_cols[size_t(c)].nCurSize = m_cols[size_t(c - 1)].nIdealSize;
    m_cols[size_t(nCol)].nCurSize = nKept;
}

int32_t CSplitterModel::SwitchView(int32_t nRow, int32_t nCol, int32_t nChild) {
    const int32_t nOld = PaneAt(nRow, nCol);
    // An invalid child index also gives 0 and changes nothing.
    if (nOld == nChild || nChild < 0 || size_t(nChild) >= m_children.size()) return 0;
    CSplitChild& now = m_children[size_t(nChild)];
    if (nOld >= 0) {
        CSplitChild& old = m_children[size_t(nOld)];
        // Swapping keeps the ids distinct and gives the replaced view the waiting one's id, so it
        // can be switched back later.
        std::swap(old.nId, now.nId);
        old.bVisible = false;
    } else {
        now.nId = PaneId(nRow, nCol);
    }
    now.bVisible = true;
    return 1;
}

CSplitLayout CSplitterModel::Layout(int32_t cx, int32_t cy) {
    LayoutRowCol(m_cols, m_nCols, cx - 2 * m_cxBorder, m_cxSplitterGap);
    LayoutRowCol(m_rows, m_nRows, cy - 2 * m_cyBorder, m_cySplitterGap);
    CSplitLayout layout;
    layout.panes.resize(m_children.size());
    int32_t y = m_cyBorder;
    for (int32_t nRow = 0; nRow < m_nRows; ++nRow) {
        const int32_t cyRow = m_rows[size_t(nRow)].nCurSize;
        int32_t x = m_cxBorder;
        for (int32_t nCol = 0; nCol < m_nCols; ++nCol) {
            const int32_t cxCol = m_cols[size_t(nCol)].nCurSize;
            // A cell whose child is hidden or absent gets no rectangle here, but its row and
            // column still take up their space.
            if (int32_t n = PaneAt(nRow, nCol); n >= 0 && m_children[size_t(n)].bVisible)
                layout.panes[size_t(n)] = {x, y, x + cxCol, y + cyRow};
            x += cxCol + m_cxSplitterGap;
        }
        y += cyRow + m_cySplitterGap;
    }
    // Each bar fills the gap after its row or column, across the whole client area.
    int32_t x = m_cxBorder;
    for (int32_t nCol = 0; nCol + 1 < m_nCols; ++nCol) {
        x += m_cols[size_t(nCol)].nCurSize;
        // With a client width of 211, borders of 2, gaps of 7 and a first column of 100, the panes
        // span 2 to 102 and 109 to 209, and the bar 102 to 109.
        layout.colBars.push_back({x, 0, x + m_cxSplitter, cy});
        x += m_cxSplitterGap;
    }
    y = m_cyBorder;
    for (int32_t nRow = 0; nRow + 1 < m_nRows; ++nRow) {
        y += m_rows[size_t(nRow)].nCurSize;
        layout.rowBars.push_back({0, y, cx, y + m_cySplitter});
        y += m_cySplitterGap;
    }
    return layout;
}

CSplitBars FrameSplitterBars(int32_t nPictureWidth, int32_t nPictureHeight) {
    CSplitBars bars;
    // A width of 21 gives 7; a width of 2 divides to 0 and falls back to 3, as a missing picture
    // does.
    bars.cx = nPictureWidth / 3 > 0 ? nPictureWidth / 3 : 3;
    bars.cy = nPictureHeight > 0 ? nPictureHeight : 10;
    return bars;
}

void ApplyFrameSplitterBars(CSplitterModel& model, const CSplitBars& bars) {
    model.m_cxSplitter = model.m_cxSplitterGap = bars.cx;
    model.m_cySplitter = model.m_cySplitterGap = bars.cy;
    model.m_cxBorder = model.m_cyBorder = 2;
}

void ClampIdealSizes(std::vector<CSplitRowCol>& infos, int32_t nCount) {
    for (int32_t i = 0; i + 1 < nCount && infos[size_t(i)].nCurSize >= 0; ++i) {
        CSplitRowCol& first = infos[size_t(i)];
        const CSplitRowCol& next = infos[size_t(i + 1)];
        const int32_t nGrowth = first.nIdealSize - first.nCurSize;
        const int32_t nNextAfter = next.nCurSize - nGrowth;
        // Take a first pane of 200 that wants 300, next to one of 150 with minimum 80. Growth of
        // 100 would leave 50, which is 30 short, so the ideal is cut to 270.
        if (nNextAfter < next.nMinSize) first.nIdealSize -= next.nMinSize - nNextAfter;
        // Applied last, so the first pane's own minimum wins when both minimums cannot be met.
        first.nIdealSize = std::max(first.nIdealSize, first.nMinSize);
    }
}
