#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "base/errors/AppException.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

wxIMPLEMENT_ABSTRACT_CLASS(CveltoDialog, wxDialog);

namespace {

wxIcon ApplicationIcon() {
    std::optional<std::string> data = platform::ResourceDataOrEnglish("ICON", "128");
    if (!data) return {};
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(data->data(), data->size());
    wxImage image;
    if (!image.LoadFile(in, wxBITMAP_TYPE_PNG)) return {};
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

}  // namespace

CveltoDialog::CveltoDialog(uint32_t nTemplate, wxWindow* pParent)
    : m_nTemplate(nTemplate),
      m_pParentWnd(pParent),
      m_editBrush(StyleWxColour(StyleColor(SC_EDITBK))),
      m_backBrush(StyleWxColour(StyleColor(SC_DIALOGBK))),
      m_timer(this, kPictureTimer) {
    m_skin.m_nFlags = kNcMiniCaption | kNcNoMinMax;
    m_skin.m_strCaption = platform::ResourceString(kCaptionString).value_or("");
}

// wx sends the destroy event from its own destructor, after ours: the timer stops here.
CveltoDialog::~CveltoDialog() {
    m_timer.Stop();
    m_nPictureTimer = 0;
    if (m_nStyleListener) RemoveStyleLoadListener(m_nStyleListener);
}

bool CveltoDialog::Create(std::string* pstrError) {
    if (m_pNc) return true;
    if (!LoadDialogTemplate(this, m_pParentWnd, m_nTemplate, pstrError, kTemplateStyle))
        return false;
    // The template's caption is never the window text: only a later set-text gives one.
    wxDialog::SetTitle("");
    m_sizeTemplate = GetClientSize();
    wxWindowList children = GetChildren();
    m_pNc = std::make_unique<CSkinNcArea>(this, m_skin);
    wxWindow* pClient = m_pNc->Content();
    for (wxWindow* pChild : children) {
        wxPoint pt = pChild->GetPosition();
        pChild->Reparent(pClient);
        pChild->Move(pt);
    }
    // The background tiles from the client's origin, under skinned statics too.
    MarkDialogTileOrigin(pClient);
    pClient->SetBackgroundStyle(wxBG_STYLE_PAINT);
    pClient->Bind(wxEVT_PAINT, &CveltoDialog::OnClientPaint, this);
    Bind(wxEVT_INIT_DIALOG, &CveltoDialog::OnInit, this);
    Bind(wxEVT_TIMER, &CveltoDialog::OnTimer, this);
    Bind(wxEVT_CHAR_HOOK, &CveltoDialog::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CveltoDialog::OnClose, this);
    Bind(wxEVT_SHOW, &CveltoDialog::OnShown, this);
    BindEditFocus(pClient);
    ApplyStyleToControls();
    m_nStyleListener = AddStyleLoadListener([this] {
        ApplyStyleToControls();
        Refresh();
    });
    return true;
}

int CveltoDialog::ShowModal() {
    if (!m_pNc && !Create()) return wxID_CANCEL;
    return wxDialog::ShowModal();
}

wxWindow* CveltoDialog::Client() const { return m_pNc ? m_pNc->Content() : nullptr; }

void CveltoDialog::OnInit(wxInitDialogEvent& event) {
    event.Skip();  // the data transfer of the base
    OnInitDialog();
}

bool CveltoDialog::OnInitDialog() {
    // The template's buttons and statics become skinned ones (once; a second showing finds
    // them swapped).
    SkinDialogControls(Client());
    if (m_skin.m_strCaption.empty()) m_skin.m_strCaption = m_pNc->WindowText();
    m_skin.m_nFlags |= kNcFixedSize;
    // No system caption to trade: the template's client size plus the skin's caption, borders
    // and bottom.
    CNcMetrics m = m_pNc->Metrics();
    SetSize(m_sizeTemplate.x + 2 * m.B, m_sizeTemplate.y + m.C + m.S);
    m_pNc->LayoutContent();
    // The skin draws buttons as wide as their texts need; the template's may be narrower.
    FitSkinButtons(Client());
    if (wxIcon icon = ApplicationIcon(); icon.IsOk()) SetIcon(icon);
    m_pNc->Repaint();
    Raise();
    return true;
}

void CveltoDialog::SetTitle(const wxString& title) {
    if (!m_pNc) {
        wxDialog::SetTitle(title);
        return;
    }
    std::string strText(title.To8BitData());
    if (m_pNc->SetText(strText)) wxDialog::SetTitle(title);
}

wxString CveltoDialog::GetTitle() const {
    return m_pNc ? wxString::From8BitData(m_pNc->WindowText().c_str()) : wxDialog::GetTitle();
}

int CveltoDialog::StartPicture(std::string_view strName, int32_t x, int32_t y, bool bCentre) {
    int32_t nInterval = 0, nWidth = 0, nHeight = 0;
    int nFound = m_picture.InitFromName(x, y, strName, nInterval, nWidth, nHeight);
    m_rcPicture = wxRect(x, y, nWidth, nHeight);
    if (bCentre) CenterPicture();
    // The field draws at its own position; a centred picture starts again there.
    if (bCentre) m_picture.InitFromName(m_rcPicture.x, y, strName, nInterval, nWidth, nHeight);
    m_picture.Layout();
    m_picture.Step();
    m_timer.Start(nInterval > 0 ? nInterval : 75);
    m_nPictureTimer = kPictureTimer;
    return nFound;
}

void CveltoDialog::CenterPicture() {
    wxWindow* pClient = Client();
    int cx = pClient ? pClient->GetClientSize().x : GetClientSize().x;
    m_rcPicture.x = (cx - m_rcPicture.width) / 2;
}

void CveltoDialog::DrawPicture(wxDC& dc) {
    if (m_rcPicture.x == kNoPicture) return;
    CDCPictureSurface surface(dc);
    m_picture.Draw(surface);
}

void CveltoDialog::OnClientPaint(wxPaintEvent&) {
    wxWindow* pClient = Client();
    wxPaintDC dc(pClient);
    PaintDialogBackground(dc, pClient, wxRect(pClient->GetClientSize()));
    DrawPicture(dc);
}

void CveltoDialog::OnTimer(wxTimerEvent& event) {
    if (ExitSystem.load() != 0) return;
    if (event.GetId() != kPictureTimer || m_rcPicture.x == kNoPicture || !IsShown()) {
        event.Skip();
        return;
    }
    m_picture.Step();
    wxClientDC dc(Client());
    DrawPicture(dc);
}

// A window is raised and given the keyboard only once it is on the screen; by then a modal
// dialog's loop runs. Without a window manager nothing else does it: the dialog would stay
// under a window raised meanwhile, and keys would find no control.
void CveltoDialog::OnShown(wxShowEvent& event) {
    event.Skip();
    if (event.IsShown()) CallAfter([this] { Present(); });
}

void CveltoDialog::Present() {
    if (!IsShown()) return;
    Raise();
    for (wxWindow* pFocus = FindFocus(); pFocus; pFocus = pFocus->GetParent())
        if (pFocus == this) return;
    if (wxWindow* pFirst = FirstFocusable(Client())) pFirst->SetFocus();
}

// Closing a dialog is its Cancel command, with or without a Cancel button (wx would take OK
// for a dialog that has none).
void CveltoDialog::OnClose(wxCloseEvent&) {
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    cancel.SetEventObject(this);
    ProcessWindowEvent(cancel);
}

void CveltoDialog::OnCharHook(wxKeyEvent& event) {
    if (RouteSkinKeyEvent(event)) return;
    event.Skip();
}

// Edit fields repaint at once when they gain or lose the focus, so that their look follows it.
void CveltoDialog::BindEditFocus(wxWindow* pParent) {
    for (wxWindow* pChild : pParent->GetChildren()) {
        BindEditFocus(pChild);
        if (!dynamic_cast<wxTextCtrl*>(pChild)) continue;
        auto repaint = [pChild](wxFocusEvent& event) {
            pChild->Refresh(true);
            pChild->Update();
            event.Skip();
        };
        pChild->Bind(wxEVT_SET_FOCUS, repaint);
        pChild->Bind(wxEVT_KILL_FOCUS, repaint);
    }
}

void CveltoDialog::ApplyStyleToControls() {
    if (wxWindow* pClient = Client())
        ApplySkinColours(pClient, m_editBrush.GetColour(), m_backBrush.GetColour(), false);
}

wxWindow* FirstFocusable(wxWindow* pParent) {
    if (!pParent) return nullptr;
    for (wxWindow* pChild : pParent->GetChildren()) {
        if (pChild->IsTopLevel() || !pChild->IsShown() || !pChild->IsEnabled()) continue;
        if (pChild->AcceptsFocus()) return pChild;
        if (wxWindow* pInner = FirstFocusable(pChild)) return pInner;
    }
    return nullptr;
}

void RaiseModalDialogs() {
    for (wxWindow* pWnd : wxTopLevelWindows)
        if (auto* pDlg = dynamic_cast<wxDialog*>(pWnd); pDlg && pDlg->IsModal() && pDlg->IsShown())
            pDlg->Raise();
}

void DrawDlgItemFrame(wxDC& dc, wxWindow* pDialog, int nId, bool bRaised) {
    wxWindow* pItem = pDialog ? pDialog->FindWindow(nId) : nullptr;
    if (!pItem) return;
    wxRect rc = pItem->GetRect();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(rc);
    const wxPen& penTopLeft = bRaised ? StyleHighlightPen() : StyleShadowPen();
    const wxPen& penBottomRight = bRaised ? StyleShadowPen() : StyleHighlightPen();
    // The pens' lines as fills: a one-pixel line on a smoothing context straddles two rows.
    std::vector<CRectL> fills =
        FrameRectFills(rc.x - 1, rc.y - 1, rc.width + 2, rc.height + 2);
    for (size_t i = 0; i < fills.size(); ++i) {
        const wxPen& pen = i < 2 ? penTopLeft : penBottomRight;
        if (!pen.IsOk()) continue;
        dc.SetBrush(wxBrush(pen.GetColour()));
        const CRectL& f = fills[i];
        dc.DrawRectangle(f.nLeft, f.nTop, f.nRight - f.nLeft, f.nBottom - f.nTop);
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}
