/*
 * Turns wait messages into what the user sees: a topmost busy window that paints itself, a skinned
 * entry-wait dialog, and a modeless progress dialog with a bar. For the first two, a Handle method
 * takes one message, changes text, visibility or timer, and returns the number that answers it. In
 * the busy window painting and ticking share one pin field, so a repaint shows the picture at its
 * current step. Cancels in the entry-wait dialog go out through a callback. The progress dialog is
 * held by weak references, because its parent window may destroy it before its holder goes.
 */
#include "app/busy/WaitWindows_ui.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "app/busy/BusyLayout.h"
#include "app/busy/WaitWindows.h"
#include "base/errors/LogFile.h"
#include "base/text/TextTools.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// A missing resource string becomes empty, so callers need no failure path.
std::string Res(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

// Converts edges to origin and size: {480, 216, 800, 376} becomes a 320 × 160 rectangle at 480,
// 216.
wxRect WxRect(const CBusyRect& rc) { return wxRect(rc.l, rc.t, rc.r - rc.l, rc.b - rc.t); }

// One line centred in the rectangle.
void DrawCentredLine(wxDC& dc, const std::string& strText, const wxRect& rc) {
    dc.DrawLabel(SkinWxText(strText), rc, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL);
}

}  // namespace

// ---- the busy window ----

CBusyWnd::CBusyWnd()
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(kBusyWidth, kBusyHeight),
              wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW | wxBORDER_NONE),
      m_strDefault(Res(kBusyDefaultString)),
      m_strHint1(Res(kBusyHintString1)),
      m_strHint2(Res(kBusyHintString2)),
      m_timer(this, kBusyTimer) {
    // Only the display's size goes into the start place: 1280 × 1024 gives {480, 216, 800, 376},
    // centred across and a quarter of the free height down.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const CBusyRect rc = BusyStartRect(screen.width, screen.height);
    SetSize(WxRect(rc));
    SetClientSize(kBusyWidth, kBusyHeight);
    SetCursor(wxCursor(wxCURSOR_WAIT));
    // wxAutoBufferedPaintDC in OnPaint requires this style. It also stops the system erasing the
    // background before a paint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The thread's start titles it so (its user message 3).
    SetTitle(SkinWxText(m_strDefault));
    m_pButton = new CSkinButton(this, kBusyButtonId, SkinWxText(Res(kBusyButtonString)));
    m_pButton->SetFont(StyleFontOr(SF_SMALL, GetFont()));
    const wxSize button = m_pButton->GetBestSize();
    // An 80 × 24 button lands at {120, 132, 200, 156}, in the strip that OnPaint uses for the hint
    // lines.
    m_pButton->SetSize(WxRect(BusyButtonRect(kBusyWidth, kBusyHeight, button.x, button.y)));
    m_pButton->Hide();
    // The button is there to be seen: a click does nothing.
    m_pButton->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {});
    int32_t nInterval = 0, nWidth = 0, nHeight = 0;
    // No style record has an empty name: the built-in wandering picture, flags 17.
    m_pins.InitFromName(kBusyPinX, kBusyPinY, "", nInterval, nWidth, nHeight);
    m_pins.Layout();
    Bind(wxEVT_PAINT, &CBusyWnd::OnPaint, this);
    Bind(wxEVT_TIMER, &CBusyWnd::OnTimer, this);
}

CBusyWnd::~CBusyWnd() { m_timer.Stop(); }

int32_t CBusyWnd::Handle(const CWaitMsg& msg) {
    switch (msg.nKind) {
        case EWaitMsg::BusyShow:
            m_nFlags = uint32_t(msg.nValue);
            m_pButton->Show((m_nFlags & kBusyFlagButton) != 0);
            // Counting restarts with each show, and BusyHide answers with the count. The pin field
            // is not reset, so the picture goes on from where it stood.
            m_nSteps = 0;
            Show();
            m_timer.Start(kBusyTimerMs);
            // Must follow Show, since RepaintNow returns at once for a hidden window.
            RepaintNow();
            return 1;
        case EWaitMsg::BusyHide:
            // OnTimer draws without asking whether the window is shown, so the ticks end before it
            // is hidden.
            m_timer.Stop();
            Hide();
            return m_nSteps;
        case EWaitMsg::BusyDefaultTitle:
            SetTitle(SkinWxText(m_strDefault));
            return 1;
        case EWaitMsg::BusyCenter:
            // Without moving it in the window order or activating it.
            SetSize(WxRect(BusyCenteredOn(msg.rect)));
            return 1;
        case EWaitMsg::BusyTextId:
            // Id 0 clears the text, and an id without a string does the same. ShownText then falls
            // back to the default text.
            m_strText = msg.nValue != 0 ? Res(uint32_t(msg.nValue)) : std::string();
            RepaintNow();
            return 1;
        case EWaitMsg::BusyText:
            // Kept even while the window is hidden; the next BusyShow paints it.
            m_strText = msg.strText;
            RepaintNow();
            return 0;
        case EWaitMsg::BusyDestroy:
            m_timer.Stop();
            // Destroy on a top-level window normally queues the deletion for idle time, so the
            // answer can still be returned from here.
            Destroy();
            return 1;
        default:
            return 0;
    }
}

void CBusyWnd::RepaintNow() {
    if (!IsShown()) return;
    // Refresh only marks the area as stale. Update paints it now instead of waiting for the event
    // loop.
    Refresh(false);
    Update();
}

void CBusyWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    PaintDialogBackgroundAt(dc, wxRect(size), wxPoint(0, 0));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(StyleWxColour(StyleColor(SC_DIALOGTEXT)));
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    const wxRect rcText = WxRect(kBusyTextRect);
    // The lambda measures with the DC's current font, so the dialog font has to be selected before
    // this call.
    const std::vector<std::string> lines =
        BreakBusyText(ShownText(), rcText.width,
                      [&](std::string_view s) { return dc.GetTextExtent(SkinWxText(s)).x; });
    const int32_t nLine = dc.GetCharHeight();
    // Centres the block of lines: three lines of 15 in a height of 100 start 27 below the top. The
    // signed cast lets a block that is too tall give a negative offset.
    int32_t y = rcText.y + (rcText.height - nLine * int32_t(lines.size())) / 2;
    // Text that is too tall starts at the top edge, so its first lines stay visible and the
    // clipping cuts the end.
    if (y < rcText.y) y = rcText.y;
    dc.SetClippingRegion(rcText);
    for (const std::string& line : lines) {
        DrawCentredLine(dc, line, wxRect(rcText.x, y, rcText.width, nLine));
        y += nLine;
    }
    // Lifted here so that the pins and hints are not cut to the text rectangle.
    dc.DestroyClippingRegion();
    CDCPictureSurface surface(dc);
    m_pins.Draw(surface);
    if (BusyHintsShown(m_nFlags)) {
        dc.SetFont(StyleFontOr(SF_SMALL, GetFont()));
        const std::array<CBusyRect, 2> hints = BusyHintRects(size.x, size.y);
        DrawCentredLine(dc, m_strHint1, WxRect(hints[0]));
        DrawCentredLine(dc, m_strHint2, WxRect(hints[1]));
    }
}

void CBusyWnd::OnTimer(wxTimerEvent& event) {
    if (event.GetId() != kBusyTimer) return event.Skip();
    m_pins.Step();
    ++m_nSteps;
    // Draws the new step straight onto the window, so a tick does not break and paint the text
    // again.
    wxClientDC dc(this);
    CDCPictureSurface surface(dc);
    m_pins.Draw(surface);
}

// ---- the entry-wait dialog ----

CEntryWaitWnd::CEntryWaitWnd(std::function<void(EEntryCancel)> fnCancel)
    : CveltoDialog(kTemplate, nullptr), m_fnCancel(std::move(fnCancel)) {}

bool CEntryWaitWnd::CreateHidden() {
    std::string strError;
    if (!Create(&strError)) {
        DebugLogF("F entry wait: %s\n", strError.c_str());
        return false;
    }
    Hide();
    // The skinned base steps and draws the picture on its timer 1234.
    StartPicture("NETGET", 20, 20, false);
    return true;
}

int32_t CEntryWaitWnd::Handle(const CWaitMsg& msg) {
    switch (msg.nKind) {
        case EWaitMsg::EntryShow:
            Show();
            Raise();
            return 1;
        case EWaitMsg::EntryHide:
            Hide();
            return 1;
        case EWaitMsg::EntryText:
            // Stored before the control is looked up, so Text() answers correctly even if the
            // template has no such control.
            m_strText = msg.strText;
            if (auto* pText = dynamic_cast<wxStaticText*>(FindWindow(kTextId)))
                pText->SetLabel(SkinWxText(m_strText));
            else if (wxWindow* pWnd = FindWindow(kTextId))
                pWnd->SetLabel(SkinWxText(m_strText));
            return 1;
        case EWaitMsg::EntryDestroy:
            Destroy();
            return 1;
        default:
            return 0;
    }
}

// Ahead of the skinned base's own handlers: no key, button or close ends this dialog.
bool CEntryWaitWnd::TryBefore(wxEvent& event) {
    // Stays empty for events that are not cancels; those go on to the base class.
    std::optional<EEntryCancel> action;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_CHAR_HOOK) {
        auto& key = static_cast<wxKeyEvent&>(event);
        // Esc and Enter are tested first, whatever modifiers are held. Other keys count only if
        // they yield a character without Ctrl or Alt: Shift+A cancels, while Ctrl+A and the arrows
        // go to the base.
        const int nKey = key.GetKeyCode();
        if (nKey == WXK_ESCAPE)
            action = EEntryCancel::Esc;
        else if (nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER)
            action = EEntryCancel::Enter;
        else if (key.GetUnicodeKey() != WXK_NONE && !key.HasModifiers())
            action = EEntryCancel::Char;
    } else if (type == wxEVT_CLOSE_WINDOW) {
        action = EEntryCancel::Close;
        // Tells whoever asked for the close that the window stays.
        static_cast<wxCloseEvent&>(event).Veto();
    } else if (type == wxEVT_BUTTON && (event.GetId() == wxID_OK || event.GetId() == wxID_CANCEL)) {
        action = event.GetId() == wxID_OK ? EEntryCancel::Enter : EEntryCancel::Esc;
    }
    if (!action) return CveltoDialog::TryBefore(event);
    // Calling an empty std::function would throw. Without a sink the event is still swallowed.
    if (m_fnCancel) m_fnCancel(*action);
    return true;
}

// ---- the small progress dialog ----

namespace {

// Becomes null by itself when the dialog is deleted.
wxWeakRef<CSmallProgressDlg> g_pOpenDlg;

class CSmallProgressHolder : public ISmallProgressWindow {
public:
    explicit CSmallProgressHolder(CSmallProgressDlg* pDlg) : m_pDlg(pDlg) { g_pOpenDlg = pDlg; }
    ~CSmallProgressHolder() override {
        // If the parent has already deleted the dialog, the weak reference is null and nothing is
        // left to destroy.
        if (m_pDlg) m_pDlg->Destroy();
    }
    bool HasBar() override { return m_pDlg && Bar(); }
    void SetPos(int32_t nPercent) override {
        if (wxGauge* pBar = m_pDlg ? Bar() : nullptr) pBar->SetValue(nPercent);
    }

private:
    // Dereferences m_pDlg, so callers check it first.
    wxGauge* Bar() const {
        return dynamic_cast<wxGauge*>(m_pDlg->FindWindow(kSmallProgressBarId));
    }
    wxWeakRef<CSmallProgressDlg> m_pDlg;
};

}  // namespace

CSmallProgressDlg::CSmallProgressDlg(const std::string& strCaption, wxWindow* pParent)
    : CveltoDialog(kSmallProgressTemplate, pParent), m_strCaption(strCaption) {}

bool CSmallProgressDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    // An empty caption leaves the label alone here; MakeSmallProgressDlg fills in the default
    // string after Create.
    if (!m_strCaption.empty())
        if (wxWindow* pCaption = FindWindow(kSmallProgressCaptionId))
            pCaption->SetLabel(SkinWxText(m_strCaption));
    if (auto* pBar = dynamic_cast<wxGauge*>(FindWindow(kSmallProgressBarId)))
        pBar->SetRange(kBarRange);
    return true;
}

// Reads the control rather than m_strCaption, so a default caption is reported too.
std::string CSmallProgressDlg::CaptionText() const {
    wxWindow* pCaption = FindWindow(kSmallProgressCaptionId);
    return pCaption ? SkinText(pCaption->GetLabel()) : std::string();
}

int32_t CSmallProgressDlg::Pos() const {
    auto* pBar = dynamic_cast<wxGauge*>(FindWindow(kSmallProgressBarId));
    return pBar ? pBar->GetValue() : -1;
}

std::unique_ptr<ISmallProgressWindow> MakeSmallProgressDlg(const std::string& strCaption) {
    wxWindow* pParent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    auto* pDlg = new CSmallProgressDlg(strCaption, pParent);
    std::string strError;
    if (!pDlg->Create(&strError)) {
        DebugLogF("F progress dialog: %s\n", strError.c_str());
        // The holder does not exist yet, so a failed dialog has to be destroyed here.
        pDlg->Destroy();
        return nullptr;
    }
    if (wxWindow* pCaption = pDlg->FindWindow(kSmallProgressCaptionId))
        pCaption->SetLabel(
            SkinWxText(strCaption.empty() ? Res(kSmallProgressCaptionString) : strCaption));
    pDlg->Show();
    // From here the returned object decides the dialog's life. Building it also publishes the
    // dialog to OpenSmallProgressWnd, so one that failed to create is not seen there.
    return std::make_unique<CSmallProgressHolder>(pDlg);
}

CSmallProgressDlg* OpenSmallProgressWnd() { return g_pOpenDlg; }
