/*
 * Builds a child window out of a skin frame area and the content panel inside it, and ties both to
 * the current style. The constructor binds the panel's paint and size events to this window, so
 * the panel needs no class of its own. The caption text lives in the frame area, and the label
 * methods go through it. A style load recolours the panel's controls and repaints, through a
 * listener registered for the window's lifetime.
 */
#include "ui/toolkit/skin/SkinChildWnd_ui.h"

#include <wx/dcclient.h>

#include <vector>

#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

CSkinChildWnd::CSkinChildWnd(wxWindow* pParent, wxWindowID id, const wxPoint& pos,
                             const wxSize& size)
    : wxWindow(pParent, id, pos, size, wxBORDER_NONE | wxTAB_TRAVERSAL),
      m_editBrush(StyleWxColour(StyleColor(SC_EDITBK))),
      m_backBrush(StyleWxColour(StyleColor(SC_DIALOGBK))) {
    // The flags are set before the frame area is built from this state.
    m_skin.m_nFlags = kNcMiniCaption | kNcNoMinMax;
    m_pNc = std::make_unique<CSkinNcArea>(this, m_skin);
    wxWindow* pClient = m_pNc->Content();
    MarkDialogTileOrigin(pClient);
    // The paint handler fills the whole panel, so the separate background erase is turned off.
    pClient->SetBackgroundStyle(wxBG_STYLE_PAINT);
    pClient->Bind(wxEVT_PAINT, &CSkinChildWnd::OnContentPaint, this);
    pClient->Bind(wxEVT_SIZE, &CSkinChildWnd::OnContentSize, this);
    Bind(wxEVT_CHAR_HOOK, &CSkinChildWnd::OnCharHook, this);
    m_nStyleListener = AddStyleLoadListener([this] {
        ApplySkinColours(Client(), m_editBrush.GetColour(), m_backBrush.GetColour(), true);
        Refresh();
    });
}

// The listener holds a pointer to this window and must not outlive it.
CSkinChildWnd::~CSkinChildWnd() { RemoveStyleLoadListener(m_nStyleListener); }

wxWindow* CSkinChildWnd::Client() const { return m_pNc->Content(); }

void CSkinChildWnd::SetLabel(const wxString& label) {
    if (m_pNc->SetText(std::string(label.To8BitData()))) wxWindow::SetLabel(label);
}

// Each byte becomes one character, the reverse of the conversion in SetLabel.
wxString CSkinChildWnd::GetLabel() const {
    return wxString::From8BitData(m_pNc->WindowText().c_str());
}

void CSkinChildWnd::SkinControls() {
    // Buttons and statics are replaced first, so that the colours reach the controls that remain.
    SkinDialogControls(Client());
    ApplySkinColours(Client(), m_editBrush.GetColour(), m_backBrush.GetColour(), true);
}

bool CSkinChildWnd::SkinNcActivate(bool bActive) {
    bool bState = SkinNcActivateState(m_skin, bActive);
    m_pNc->Repaint();   // always in the active form
    return bState;
}

void CSkinChildWnd::CentreContents() {
    // Both lists are filled in step, so the index in a returned move finds its window.
    wxWindow* pClient = Client();
    std::vector<wxWindow*> windows;
    std::vector<CSkinChild> children;
    for (wxWindow* pChild : pClient->GetChildren()) {
        wxRect rc = pChild->GetRect();
        windows.push_back(pChild);
        children.push_back({pChild->GetId(), SkinRect(rc.x, rc.y, rc.width, rc.height)});
    }
    // A bar counts as shown when it exists and has more to scroll than one page.
    auto shown = [pClient](int nOrient) {
        return pClient->HasScrollbar(nOrient) &&
               pClient->GetScrollRange(nOrient) > pClient->GetScrollThumb(nOrient);
    };
    bool bScrollBar = shown(wxHORIZONTAL) || shown(wxVERTICAL);
    wxSize size = pClient->GetClientSize();
    for (const CSkinMove& move : CentreChildren(children, size.x, size.y, bScrollBar)) {
        windows[move.nIndex]->Move(move.pt.x, move.pt.y);
        windows[move.nIndex]->Refresh();
    }
}

void CSkinChildWnd::OnContentSize(wxSizeEvent& event) {
    if (m_skin.m_nFlags & kNcCentre) CentreContents();
    event.Skip();
}

void CSkinChildWnd::OnContentPaint(wxPaintEvent&) {
    wxWindow* pClient = Client();
    wxPaintDC dc(pClient);
    PaintDialogBackground(dc, pClient, wxRect(pClient->GetClientSize()));
}

void CSkinChildWnd::OnCharHook(wxKeyEvent& event) {
    // A consumed key is not skipped, so it goes no further.
    if (RouteSkinKeyEvent(event)) return;
    event.Skip();
}
