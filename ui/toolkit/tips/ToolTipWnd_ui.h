#pragma once

// The small yellow hint below the pointer. A window that wants to show a hint makes one with
// new, sets its text and shows it; when the pointer moves on, it calls Destroy(), which ends
// the object too (whether or not the popup could be shown).
#include <wx/font.h>
#include <wx/popupwin.h>

#include <string>

class CToolTipWnd : public wxPopupWindow {
public:
    // Takes the style's "TOOLTIP" font as it is now.
    CToolTipWnd();

    // The hint, in the program's 8-bit text.
    void SetText(std::string strText) { m_strText = std::move(strText); }
    const std::string& Text() const { return m_strText; }
    // Makes the popup, owned by the main window, at the screen point's hint place and shows it
    // without taking the focus. 0 when the window cannot be made.
    int ShowAt(int x, int y);

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    wxFont m_font;
    std::string m_strText;

    wxDECLARE_EVENT_TABLE();
};
