#pragma once

// The skinned non-client area of a window. There is no non-client area on this platform:
// skinned windows are undecorated, and CSkinNcArea draws the caption, borders and bottom in the
// outer window's own client area, keeps the content in an inner panel at the SkinNcCalcSize
// rectangle and answers presses there by the rules of SkinNc.h. A press on the caption or a
// border of a top-level window hands the move or resize to the window manager. Main thread only.
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/toplevel.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/toolkit/skin/SkinNc.h"

class CSkinNcArea : public wxEvtHandler {
public:
    // Starts the window manager's drag for a press at the screen point; true when it did.
    using DragStarter = std::function<bool(wxTopLevelWindow* pWnd, ENcDrag drag, wxPoint pt)>;

    // Binds to the outer window (made without a border) and makes the content panel.
    CSkinNcArea(wxWindow* pOuter, NcSkinState& state);
    ~CSkinNcArea() override;

    wxPanel* Content() const { return m_pContent; }
    // The metrics of the current style for the window's flags, read anew each time.
    CNcMetrics Metrics() const;
    // The content rectangle in the outer window's coordinates.
    wxRect ContentRect() const;
    // The hit-test code of a screen point.
    int32_t HitTest(wxPoint ptScreen) const;
    // Puts the content panel at the content rectangle.
    void LayoutContent();
    // Paints the non-client area now.
    void Repaint();

    // The window text, stored only by set-text (never from a template).
    const std::string& WindowText() const { return m_strWindowText; }
    // SkinSetText: false (nothing stored or repainted) for the caption text again.
    bool SetText(std::string_view strText);

    // Tests replace the window manager.
    static DragStarter SetDragStarter(DragStarter fnStarter);

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnLeftDClick(wxMouseEvent& event);
    void OnRightButton(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    wxTopLevelWindow* TopLevel() const;
    CRectL WindowRect() const;
    CPointL ScreenPoint(const wxMouseEvent& event) const;

    wxWindow* m_pOuter;
    NcSkinState& m_state;
    wxPanel* m_pContent = nullptr;
    std::string m_strWindowText;
};

class wxKeyEvent;
// The pre-translation of skinned windows for a key-down from a char hook: Alt shortcuts to the
// 3-D view while "AltShortcuts" is "1", F1–F12 to its function-key handler. True when the view
// used the key (the event is then consumed).
bool RouteSkinKeyEvent(const wxKeyEvent& event);

// The control-colour rules on every control below pParent: background, text colour, the
// "DIALOG" font and transparency by ClassifyCtlColour (the child window's rules with
// bChildWindow), the edit and background brushes' colours given.
void ApplySkinColours(wxWindow* pParent, const wxColour& edit, const wxColour& back,
                      bool bChildWindow);
