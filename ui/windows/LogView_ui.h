#pragma once

// The chat and log view's window: a scrolled canvas over the display-free CLogView. It paints the
// ring with the style cache, selects by measured character edges, copies, scrolls with Page and
// arrow keys (every key also steering the 3-D view) and runs the view's commands and its context
// menu.
#include <wx/font.h>
#include <wx/scrolwin.h>

#include <array>
#include <memory>

#include "ui/windows/LogView.h"

class wxMenu;

// The class of the window's handle in the handle table.
inline constexpr uint32_t kLogViewWindowClass = 0x20000 | kStrLogWindowText;

class CLogViewWnd : public wxScrolledCanvas, public CLogView {
public:
    // bMain: the one view that writes the log file and is MainLogView while its window exists.
    CLogViewWnd(wxWindow* pParent, bool bMain);
    ~CLogViewWnd() override;

    // The main view as the main frame makes it: registered, its settings read with a new ring
    // and log file.
    static CLogViewWnd* CreateMain(wxWindow* pParent);

    // Commands of the view.
    void OnCopy();
    void OnDisplayOptions();
    void OnClearAll();
    void OnSaveLogAs();
    // Sub-menu 0 of menu 432 as it is shown: the copy item with its text, greyed without a
    // selection. Null when the pack lacks the menu.
    std::unique_ptr<wxMenu> ContextMenu();

    const wxFont& Font(ELogFont which) const { return m_fonts[size_t(which)]; }
    // The line's character right edges in its style into the selection's table.
    void MeasureLine(int32_t nSlot);
    // What a paint does, on any device context (tests draw into a bitmap).
    void PaintLines(wxDC& dc);

    uint32_t WindowHandle() const override { return m_nHandle; }
    void DestroyWindow() override;

protected:
    bool WindowExists() const override { return true; }
    void LinesChanged() override;
    void FontsChanged(bool bRedraw) override;
    void Redraw() override;
    void SetTitle(const std::string& strText) override;

private:
    void UpdateScrollSizes();
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    int32_t ScrollY() const;

    std::array<wxFont, 3> m_fonts;
    uint32_t m_nHandle = 0;
};
