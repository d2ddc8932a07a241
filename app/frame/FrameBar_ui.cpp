/*
 * Puts the frame's bottom bar on the screen with wxWidgets: two owner-drawn buttons that track
 * their own press and mouse capture, and the bar window that carries out what CFrameBarModel asks.
 * Create comes first, then CreateControls, which fills a map from child id to window; the model
 * reaches a control by id through that map. Size, slider and button events go the other way, into
 * the model, which calls back to move, show or read controls. The labels have no window and are
 * painted on the bar from the model's rectangles. The wx parent owns the child windows, so the
 * map's pointers own nothing.
 */
#include "app/frame/FrameBar_ui.h"

#include "app/frame/BusyAnimation_ui.h"
#include "app/frame/SpritePanel.h"

#include <wx/dcclient.h>
#include <wx/gauge.h>
#include <wx/slider.h>

#include <algorithm>

#include "base/image/DibTools_ui.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/text/TextTools.h"
#include "platform/threads/Clock.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

namespace {

constexpr uint32_t kGreyLabel = 0xC0C0C0;  // red, green and blue 192

// Turns edges into position and size, with right and bottom exclusive: {10, 2, 110, 19} becomes x
// 10, y 2, width 100, height 17.
wxRect WxRect(const CRectL& rc) {
    return {rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop};
}

// A string missing from the resources becomes an empty text, so callers need no check of their
// own.
std::string ResourceText(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

}  // namespace

// ---- the chat-pane button ----

CChatPaneButton::CChatPaneButton(wxWindow* pParent, wxWindowID id, const wxRect& rc)
    : wxWindow(pParent, id, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE, "Chat") {
    // With this style wx does not erase the background first, so OnPaint has to cover the whole
    // client area.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CChatPaneButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CChatPaneButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CChatPaneButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CChatPaneButton::OnCaptureLost, this);
}

CChatPaneButton::~CChatPaneButton() {
    // wx does not allow a window to be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

// The pane's state is asked anew at each call, so a pane shown or hidden elsewhere changes the
// picture at the next paint. The press has precedence over the shown pane.
int32_t CChatPaneButton::PictureIndex() const {
    return ChatButtonPicture(m_state.m_bPressed, ShellPort()->ChatPaneShown());
}

void CChatPaneButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect rc(GetClientSize());
    // The tile lines up with the parent's tiling.
    const wxPoint ptOrigin = -GetPosition();
    // A button at (4, 0) passes the origin (-4, 0), which is the parent's corner in the button's
    // coordinates.
    PaintStyleBackgroundAt(dc, rc, ptOrigin, StyleSwitch(SS_TILEDIALOGS), SC_DIALOGBK);
    const CStyleSubPicture& picture = StylePicture(PictureIndex());
    // Without a picture in the style the button shows just the background painted above.
    if (!picture.m_pDIB) return;
    PaintDIBMaybeTransp(dc, 0, 0, picture.m_nWidth, picture.m_nHeight, *picture.m_pDIB, 0, 0,
                        StyleColor(SC_TRANSPARENT), StyleSwitch(SS_TRANSPDIALOGBUT));
}

void CChatPaneButton::OnLeftDown(wxMouseEvent&) {
    if (!m_state.Press(UIInactive().m_bChatButton)) return;
    // The capture brings the release here even when the mouse has left the button by then;
    // OnLeftUp needs it to end the press.
    if (!HasCapture()) CaptureMouse();
    Refresh();
}

void CChatPaneButton::OnLeftUp(wxMouseEvent& event) {
    const CUIInactive& inactive = UIInactive();
    // Under capture the position can lie outside the client area, even at negative coordinates, so
    // the release has to be tested against it.
    const bool bInside = wxRect(GetClientSize()).Contains(event.GetPosition());
    switch (m_state.Release(inactive.m_bChatButton, bInside)) {
        case EChatRelease::Warn:
            // Zero means that the script named no warning routine; the click is then dropped
            // silently.
            if (inactive.m_nWarnFunc) {
                CPoly result;
                ScriptPort()->CallFunction(inactive.m_nWarnFunc, result, 0, nullptr);
            }
            return;
        case EChatRelease::None: return;
        case EChatRelease::Released:
        case EChatRelease::Toggle: break;
    }
    // Reached for Released and Toggle alike. The capture goes before the pane is switched, so the
    // change of layout does not run with the mouse still held.
    if (HasCapture()) ReleaseMouse();
    Refresh();
    if (bInside) {
        std::shared_ptr<IShellPort> pShell = ShellPort();
        pShell->ShowChatPane(!pShell->ChatPaneShown());
        // The picture depends on whether the pane is shown, so it is drawn again after the switch.
        Refresh();
    }
}

// wx sends this when something else takes the mouse, and a window that captures must handle it.
// The capture is already gone, so there is nothing to release, and the pane stays as it was.
void CChatPaneButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_state.m_bPressed = false;
    Refresh();
}

// ---- the push-to-talk button ----

CVoiceButton::CVoiceButton(wxWindow* pParent, wxWindowID id)
    : wxWindow(pParent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_strText(ResourceText(kVoiceButtonString)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CVoiceButton::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CVoiceButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CVoiceButton::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVoiceButton::OnCaptureLost, this);
}

CVoiceButton::~CVoiceButton() {
    if (HasCapture()) ReleaseMouse();
}

void CVoiceButton::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect rc(GetClientSize());
    // The fill and edges come from two sources: the sound port's talking state and this button's
    // own press. A change of talking alone therefore needs a redraw from outside, which the
    // model's RedrawVoiceButton is there for.
    const CVoiceButtonColours c = VoiceButtonColours(SoundPort()->VoiceTalking(), m_bPressed);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(StyleWxColour(c.crFill)));
    dc.DrawRectangle(rc);
    DrawFrameRect(dc, rc.x, rc.y, rc.width, rc.height, c.crTopLeft, c.crBottomRight);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(*wxWHITE);
    dc.SetFont(StyleFontOr(SF_BUTTON, GetFont()));
    dc.DrawLabel(SkinWxText(m_strText), rc, wxALIGN_CENTER);
}

// Talking starts with the press itself, not with a completed click. The capture makes sure the
// matching release arrives, and Skip leaves the event to wx's default handling as well.
void CVoiceButton::OnLeftDown(wxMouseEvent& event) {
    SoundPort()->VoiceSendTalk(1);
    m_bPressed = true;
    if (!HasCapture()) CaptureMouse();
    Refresh();
    event.Skip();
}

// The position is not looked at: letting go outside the button ends the talking just as inside.
void CVoiceButton::OnLeftUp(wxMouseEvent& event) {
    SoundPort()->VoiceSendTalk(0);
    m_bPressed = false;
    if (HasCapture()) ReleaseMouse();
    Refresh();
    event.Skip();
}

void CVoiceButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Talking must not stay on when the press is lost.
    if (m_bPressed) SoundPort()->VoiceSendTalk(0);
    m_bPressed = false;
    Refresh();
}

// ---- the bar ----

CFrameBar::CFrameBar(std::unique_ptr<IFrameBarCamera> pCamera)
    : m_pCamera(pCamera ? std::move(pCamera) : std::make_unique<CSceneFrameBarCamera>()),
      m_model(*this, *m_pCamera) {}

CFrameBar::~CFrameBar() {
    // The tip is a window of its own, not a child of the bar, so it would not go away with it.
    CloseTip();
    // The registration is cleared only if it is still this bar's; a bar created later may have
    // replaced it and must stay reachable.
    if (CurrentFrameBar() == &m_model) SetCurrentFrameBar(nullptr);
}

bool CFrameBar::Create(wxWindow* pParent, wxWindowID id) {
    if (!CveltoStatusBar::Create(pParent, id)) return false;
    SetName("Statubar");
    Bind(wxEVT_SIZE, &CFrameBar::OnSize, this);
    Bind(wxEVT_SLIDER, &CFrameBar::OnSlider, this);
    Bind(wxEVT_BUTTON, &CFrameBar::OnButton, this);
    // Registered only after the base window exists, so a failed Create leaves the current bar
    // untouched.
    SetCurrentFrameBar(&m_model);
    // The handlers were bound after the window was made, so size events sent during its creation
    // did not reach OnSize; the first height is told here.
    SetFrameBarHeight(GetSize().y);
    return true;
}

void CFrameBar::CreateControls() {
    // The model's flag guards against a second set of windows under the same ids.
    if (m_model.ControlsCreated()) return;
    const CFrameBarMetrics metrics = FrameBarMetricsFromStyle();
    m_controls[kChatPaneButtonId] = new CChatPaneButton(
        this, kChatPaneButtonId, wxRect(0, 0, metrics.nChatWidth + 8, metrics.nButtonHeight));
    m_controls[kVoiceButtonId] = new CVoiceButton(this, kVoiceButtonId);
    m_controls[kProgressBarId] =
        new wxGauge(this, kProgressBarId, 100, wxPoint(200, 0), wxSize(100, 20),
                    wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_controls[kStageButtonId] =
        new CSkinButton(this, kStageButtonId, SkinWxText(ResourceText(kStageButtonString)));
    // The range 0 to 1 is just what the constructor needs; the model sets the real ranges through
    // SetRange.
    for (int32_t nId : {kAngleSliderId, kDistanceSliderId})
        m_controls[nId] = new wxSlider(this, nId, 0, 0, 1, wxDefaultPosition,
                                       wxSize(kSliderWidth, kSliderHeight),
                                       wxSL_HORIZONTAL | wxSL_BOTH);
    // Everything starts hidden, and just the chat button is shown again below. The small animation
    // joins the map after this loop and is not hidden by it.
    for (auto& [nId, pWnd] : m_controls) pWnd->Hide();
    m_controls[kChatPaneButtonId]->Show();
    // Without the panel's large busy animation the bar holds the small one, where the progress
    // bar shows.
    if (!ReadPanelSettings().bWaitAnim) {
        auto* pAnim = new CBusyAnimation(this, wxID_ANY, wxRect(510, 0, 32, 20), SC_DIALOGBK);
        pAnim->Open(StyleSmallAVIPath());
        m_controls[kSmallAnimId] = pAnim;
    }
    // The map must be filled before this call, because the model skips ids it cannot find. OnSize
    // then lays the controls out for the bar's present size.
    m_model.CreateControls(metrics);
    m_model.OnSize();
}

void CFrameBar::RefreshStyle() {
    // The brushes come first, so that the sliders repaint with the new style's colours.
    RefreshBrushes();
    // The sliders draw themselves anew in the new style.
    for (int32_t nId : {kAngleSliderId, kDistanceSliderId})
        if (wxWindow* pSlider = Control(nId)) pSlider->Refresh();
}

void CFrameBar::SetSmallAnim(wxWindow* pAnim) {
    // Replaces the entry without destroying the window that was there. The window must outlive its
    // entry; a null pointer makes the control count as absent.
    m_controls[kSmallAnimId] = pAnim;
    m_model.OnSize();
}

wxWindow* CFrameBar::Control(int32_t nId) const {
    // Looked up with find, since operator[] would insert a null entry for an unknown id.
    auto it = m_controls.find(nId);
    return it == m_controls.end() ? nullptr : it->second;
}

void CFrameBar::PaintLabels(wxDC& dc) {
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
    const wxColour text = StyleWxColour(StyleColor(SC_DIALOGTEXT));
    dc.SetTextForeground(text);
    dc.DrawLabel(SkinWxText(ResourceText(kDistanceLabelString)),
                 WxRect(m_model.DistanceLabelRect()), wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    // Only the angle label can turn grey; the distance label above keeps the dialog text colour.
    dc.SetTextForeground(m_model.AngleLabelGrey() ? StyleWxColour(kGreyLabel) : text);
    dc.DrawLabel(SkinWxText(ResourceText(kAngleLabelString)), WxRect(m_model.AngleLabelRect()),
                 wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
}

void CFrameBar::PaintOver(wxDC& dc) {
    ++m_nPaints;
    // Mode 0 has no labels, and before CreateControls their rectangles are not yet worked out.
    if (m_model.ControlsCreated() && m_model.Mode() != 0) PaintLabels(dc);
}

// ---- what the model asks of the windows ----

CSkinSize CFrameBar::ClientSize() {
    const wxSize size = GetClientSize();
    return {size.x, size.y};
}

bool CFrameBar::HasControl(int32_t nId) { return Control(nId) != nullptr; }

void CFrameBar::MoveControl(int32_t nId, const CRectL& rc) {
    if (wxWindow* pWnd = Control(nId)) pWnd->SetSize(WxRect(rc));
}

void CFrameBar::ShowControl(int32_t nId, bool bShow) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Show(bShow);
}

void CFrameBar::EnableControl(int32_t nId, bool bEnable) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Enable(bEnable);
}

bool CFrameBar::ControlEnabled(int32_t nId) {
    wxWindow* pWnd = Control(nId);
    // IsThisEnabled reads the control's own flag. IsEnabled would also report false while a parent
    // is disabled, for example behind a modal dialog.
    return pWnd && pWnd->IsThisEnabled();
}

void CFrameBar::RedrawControl(int32_t nId) {
    if (wxWindow* pWnd = Control(nId)) pWnd->Refresh();
}

void CFrameBar::SetRange(int32_t nId, int32_t nMin, int32_t nMax) {
    wxWindow* pWnd = Control(nId);
    if (auto* pSlider = dynamic_cast<wxSlider*>(pWnd)) pSlider->SetRange(nMin, nMax);
    // A gauge starts at 0, so nMin is not used for it. The range is kept at 1 or more: a maximum
    // of 0 becomes 1.
    if (auto* pGauge = dynamic_cast<wxGauge*>(pWnd)) pGauge->SetRange(std::max(nMax, 1));
}

void CFrameBar::SetPos(int32_t nId, int32_t nPos) {
    wxWindow* pWnd = Control(nId);
    if (auto* pSlider = dynamic_cast<wxSlider*>(pWnd)) pSlider->SetValue(nPos);
    // The gauge takes no position outside its range, as the platform's bar clamps.
    if (auto* pGauge = dynamic_cast<wxGauge*>(pWnd))
        pGauge->SetValue(std::clamp(nPos, 0, pGauge->GetRange()));
}

// Reads sliders only; the progress bar, like a missing control, gives 0.
int32_t CFrameBar::Pos(int32_t nId) {
    auto* pSlider = dynamic_cast<wxSlider*>(Control(nId));
    return pSlider ? pSlider->GetValue() : 0;
}

void CFrameBar::Redraw() {
    Refresh();
    // Update paints at once instead of waiting for the event loop, so progress stays visible
    // during long work on the main thread.
    Update();
}

void CFrameBar::FocusView() { ShellPort()->FocusView(); }

CSkinSize CFrameBar::TextExtent(EStyleFont nFont, const std::string& strText) {
    wxClientDC dc(this);
    // Same font fallback and text conversion as in PaintLabels, so an extent measured with
    // SF_DIALOG fits the painted label.
    dc.SetFont(StyleFontOr(nFont, GetFont()));
    const wxSize size = dc.GetTextExtent(SkinWxText(strText));
    return {size.x, size.y};
}

CSkinSize CFrameBar::ButtonSize(const std::string& strText) {
    CWxSkinTextMeasurer measurer(GetFont());
    return CalcButtonSize(strText, SkinButtonMetricsFromStyle(), measurer);
}

std::string CFrameBar::String(uint32_t nId) { return ResourceText(nId); }

CPointL CFrameBar::CursorPos() {
    const wxPoint pt = wxGetMousePosition();
    return {pt.x, pt.y};
}

CRectL CFrameBar::ScreenRect(int32_t nId) {
    wxWindow* pWnd = Control(nId);
    // A hidden control gives the same empty rectangle as a missing one.
    if (!pWnd || !pWnd->IsShown()) return {};
    const wxRect rc = pWnd->GetScreenRect();
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

// A 32-bit count of milliseconds starts again at 0 after about 49.7 days, so readings are to be
// compared by unsigned subtraction.
uint32_t CFrameBar::Now() { return m_fnClock ? m_fnClock() : platform::TickCount(); }

void CFrameBar::OpenTip(const std::string& strText, CPointL pt) {
    auto* pTip = new CToolTipWnd;
    pTip->SetText(strText);
    // A weak reference, which becomes null by itself if the tip is destroyed elsewhere. It follows
    // one tip, so an earlier one must be closed before another is opened.
    m_pTip = pTip;
    pTip->ShowAt(pt.x, pt.y);
}

void CFrameBar::CloseTip() {
    if (CToolTipWnd* pTip = m_pTip.get()) {
        // Cleared before Destroy, so a second CloseTip finds nothing even if wx delays the
        // destruction.
        m_pTip = nullptr;
        pTip->Destroy();
    }
}

void CFrameBar::OnSize(wxSizeEvent& event) {
    // The outer height is published before the layout, so whoever asks for it meanwhile gets the
    // new value.
    SetFrameBarHeight(GetSize().y);
    m_model.OnSize();
    // The labels are painted on the bar itself, so moving the controls does not erase them from
    // their old places.
    Refresh();
    event.Skip();
}

void CFrameBar::OnSlider(wxCommandEvent& event) {
    // Skip passes an event the model does not know on to the parent; one of the camera sliders
    // ends here.
    if (!m_model.OnSlider(event.GetId())) event.Skip();
}

void CFrameBar::OnButton(wxCommandEvent& event) {
    if (!m_model.OnCommand(event.GetId())) event.Skip();
}
