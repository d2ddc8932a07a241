#pragma once

// The main frame's static splitters. wx's own splitter can only unsplit, so the frame splits its
// client area with ours: a grid of pane windows found by control id (SplitterWndEx.h holds the
// rules), bars between them that the mouse drags, and the operations that hide a column, show it
// again and swap the view of a pane. Main thread only.
#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/frame/SplitterWndEx.h"

class CSplitterWndEx : public wxWindow {
public:
    CSplitterWndEx(int32_t nRows, int32_t nCols) : m_model(nRows, nCols) {}
    ~CSplitterWndEx() override;
    bool Create(wxWindow* pParent, wxWindowID id = wxID_ANY);

    // A pane: a child window of the splitter made for that place, shown there.
    void AddPane(wxWindow* pWnd, int32_t nRow, int32_t nCol);
    // A view made for the splitter that waits, hidden, for SwitchView.
    void AddView(wxWindow* pWnd);
    wxWindow* GetPane(int32_t nRow, int32_t nCol) const;
    void SetColumnInfo(int32_t nCol, int32_t nIdeal, int32_t nMin);
    void SetRowInfo(int32_t nRow, int32_t nIdeal, int32_t nMin);
    // The current and minimum size of a column or a row.
    std::pair<int32_t, int32_t> GetColumnInfo(int32_t nCol) const;
    std::pair<int32_t, int32_t> GetRowInfo(int32_t nRow) const;

    void HideColumn(int32_t nCol);
    void ShowColumn();
    // 0 when the view is shown in that pane already, else 1.
    int SwitchView(int32_t nRow, int32_t nCol, wxWindow* pView);

    // The pane that has the focus (null when none has) and its place.
    virtual wxWindow* GetActivePane(int32_t* pRow, int32_t* pCol);
    virtual void SetActivePane(wxWindow* pPane);
    // Lays the panes out from the row and column information.
    virtual void RecalcLayout();

    const CSplitterModel& Model() const { return m_model; }
    const CSplitLayout& LastLayout() const { return m_layout; }

protected:
    // Whether the mouse may drag the bars.
    virtual bool TrackingAllowed() { return true; }
    // Draws one part; without a context the splitter is just repainted.
    virtual void DrawSplitterPart(wxDC* pDC, ESplitPart part, const wxRect& rc);

    CSplitterModel m_model;

private:
    // Which bar lies under the point: 1 + index of a row bar, -(1 + index) of a column bar, 0.
    int32_t BarAt(wxPoint pt) const;
    void Apply();
    void StartTracking(int32_t nBar, wxPoint pt);
    void TrackTo(wxPoint pt);
    void StopTracking();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    std::vector<wxWindow*> m_windows;  // in the model's child order
    CSplitLayout m_layout;
    int32_t m_nTracking = 0;
};

// The inner splitter of the main frame: the main view on the left, the video pane on the right.
class CHorSplitWnd : public CSplitterWndEx {
public:
    CHorSplitWnd() : CSplitterWndEx(1, 2) {}
    // Both outputs 0; the frame's active view, else the window with the keyboard focus.
    wxWindow* GetActivePane(int32_t* pRow, int32_t* pCol) override;
    // The main frame's active view; none leaves the focus to decide.
    std::function<wxWindow*()> m_fnActiveView;
};

// What the frame splitter needs of the main frame.
struct CFrameSplitterHooks {
    std::function<bool()> fnChatPaneShown;        // without it: the shell port's answer
    std::function<int32_t()> fnChatEntryHeight;   // the chat entry bar's height
    std::function<void(int32_t)> fnSetBorderBand; // the skinned border's band offset
    std::function<void()> fnRepaintBorder;        // the frame's skinned border drawn again
};

// The main frame's splitter of two rows: the views above, the chat pane below. Its bars take
// their thickness from the style; it can be dragged only while the chat pane is shown and keeps
// the chat pane at its minimum height.
class CFrameSplitter : public CSplitterWndEx {
public:
    CFrameSplitter();
    void RecalcLayout() override;
    CFrameSplitterHooks m_hooks;

protected:
    bool TrackingAllowed() override;
    void DrawSplitterPart(wxDC* pDC, ESplitPart part, const wxRect& rc) override;
};
