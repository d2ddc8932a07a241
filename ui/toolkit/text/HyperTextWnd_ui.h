#pragma once

// A scrollable child window that shows marked-up text with line breaks, paragraphs, bullets
// and links (HyperTextLayout.h); a click on a link runs its target as a script action on a new
// script thread. The vertical scroll bar shows only while the text is taller than the window.
#include <wx/bitmap.h>
#include <wx/brush.h>
#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <optional>

#include "ui/toolkit/text/HyperTextLayout.h"

class CHyperTextWnd : public wxWindow {
public:
    CHyperTextWnd() = default;

    // A child of the parent with the control id; visible when bVisible. Non-zero on success.
    int Create(int x, int y, int nWidth, int nHeight, wxWindow* pParent, int nId, bool bVisible);
    // Colours are red | green << 8 | blue << 16. Each of these answers 1.
    int SetColors(uint32_t crBack, uint32_t crText, uint32_t crLink);
    // The third font is measured and kept but draws nothing.
    int SetFonts(const wxFont& normal, const wxFont& link, const wxFont& third);
    // The program's 8-bit text; the window keeps its own copy. Null clears it.
    int SetText(const char* pszText);

    const CHyperTextView& View() const { return m_view; }
    // What a paint draws, on any device context of the client area's size.
    void PaintTo(wxDC& dc, const wxSize& client);
    // Average character width and height of the normal, link and third font.
    wxSize FontMetrics(int n) const { return m_metrics.at(size_t(n)); }

private:
    void Relayout();
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);

    CHyperTextView m_view;
    std::optional<wxBrush> m_brBack;  // none until the colours are set
    std::array<wxSize, 3> m_metrics{};
    std::array<wxFont, 3> m_fonts;
    std::array<uint32_t, 3> m_colors{};
    wxBitmap m_bmpBullet;  // the bullet mask in the text colour

    wxDECLARE_EVENT_TABLE();
};

// Start-up and shut-down of the module: load and free the bullet picture. Both answer 1.
int HyperTextInit();
int HyperTextExit();
