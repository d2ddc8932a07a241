#pragma once

// The main frame's static splitters without their windows: the pane table (child windows found
// by control ids that encode row and column), the row and column information and the layout,
// and the operations that hide a column, show it again and swap the view of a pane. The window
// classes (SplitterWndEx_ui.h) keep one of these and move their children by it. Main thread only.
#include <cstdint>
#include <vector>

#include "base/settings/WndPlacement.h"

// The first pane's control id; a pane's id is this + 16 × row + column.
inline constexpr int32_t kFirstPaneId = 0xE900;
inline constexpr int32_t PaneId(int32_t nRow, int32_t nCol) { return kFirstPaneId + 16 * nRow + nCol; }

struct CSplitRowCol {
    int32_t nMinSize = 0;
    int32_t nIdealSize = 0;
    int32_t nCurSize = 0;
};

// One child window of the splitter: its control id and whether it is shown. The window side
// keeps its windows in the same order.
struct CSplitChild {
    int32_t nId = 0;
    bool bVisible = true;
};

// The parts of a splitter that are drawn: the same numbering as the drawing routine's kinds.
enum class ESplitPart : int32_t { Box = 0, Bar = 1, Intersection = 2, Border = 3 };

struct CSplitLayout {
    std::vector<CRectL> panes;   // by child index; empty rectangles for hidden children
    std::vector<CRectL> colBars; // the bar right of each column but the last
    std::vector<CRectL> rowBars; // the bar below each row but the last
};

class CSplitterModel {
public:
    CSplitterModel(int32_t nRows, int32_t nCols);

    // A child with that id; returns its index.
    size_t AddChild(int32_t nId, bool bVisible = true);
    // The child index of the id, -1 when no child has it.
    int32_t FindChild(int32_t nId) const;
    int32_t PaneAt(int32_t nRow, int32_t nCol) const { return FindChild(PaneId(nRow, nCol)); }

    // Hides a column. nActive is the child index of the active pane (-1 none); the answer is the
    // child to activate instead (the same row's pane of the next column, the first column's
    // when the last is hidden), -1 when the active pane stays.
    int32_t HideColumn(int32_t nCol, int32_t nActive);
    // Shows the hidden column again with the width it had; nothing when none is hidden.
    void ShowColumn();
    // Shows another child in a pane; 0 when it is shown there already, else 1.
    int32_t SwitchView(int32_t nRow, int32_t nCol, int32_t nChild);

    // The standard layout of a client area: borders around, gaps between the panes, every row and
    // column but the last at its ideal size (0 when below its minimum), the last taking the rest.
    CSplitLayout Layout(int32_t cx, int32_t cy);

    int32_t m_nRows = 0;
    int32_t m_nCols = 0;
    int32_t m_nMaxRows = 0;
    int32_t m_nMaxCols = 0;
    int32_t m_nHiddenCol = -1;
    int32_t m_nHiddenRow = -1;  // kept for symmetry; nothing hides rows
    std::vector<CSplitRowCol> m_rows;
    std::vector<CSplitRowCol> m_cols;
    std::vector<CSplitChild> m_children;
    // Thickness of the bars and of the gaps between panes, and of the border around them.
    int32_t m_cxSplitter = 7, m_cySplitter = 7;
    int32_t m_cxSplitterGap = 7, m_cySplitterGap = 7;
    int32_t m_cxBorder = 2, m_cyBorder = 2;
};

// ---- the frame's splitter of the views and the chat pane ----

// The bar thickness from the style's split-bar picture: a third of its width (3 without one)
// across, its height (10 without one) down.
struct CSplitBars {
    int32_t cx = 0, cy = 0;
    bool operator==(const CSplitBars&) const = default;
};
CSplitBars FrameSplitterBars(int32_t nPictureWidth, int32_t nPictureHeight);
// Gaps as the bars and borders of 2 on the model.
void ApplyFrameSplitterBars(CSplitterModel& model, const CSplitBars& bars);

// Before the standard layout: the first pane's ideal size is cut so that growing it to that size
// leaves the next pane at least its minimum, never below its own minimum. With the frame's two
// rows this keeps the chat pane from being squeezed.
void ClampIdealSizes(std::vector<CSplitRowCol>& infos, int32_t nCount);

// The frame's border-band offset continues the split bar: bar top (frame client coordinates) +
// the chat entry bar's height + 15.
inline int32_t BorderBandOffset(int32_t nBarTop, int32_t nChatEntryHeight) {
    return nBarTop + nChatEntryHeight + 15;
}
