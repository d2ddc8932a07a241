/*
 * Lets an undecorated window act as if it had a caption and borders. CSkinNcArea binds to the
 * outer window's events, paints through DF and turns mouse positions into hit codes and actions
 * with the SkinNc functions, using metrics read afresh each time. A press may start a drag by the
 * window manager or capture the mouse, and the release then carries out the button's action. The
 * free functions translate keys for the skin's key routing and colour child controls by kind.
 */
#include "ui/toolkit/skin/SkinWnd_ui.h"

#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/shell/KeyState_ui.h"
#include "platform/desktop/WindowDrag_ui.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"

namespace {

// ENcDrag::None returns false without calling the platform; the other values map one to one.
bool StartManagerDrag(wxTopLevelWindow* pWnd, ENcDrag drag, wxPoint pt) {
    using platform::EWindowDrag;
    EWindowDrag kind = EWindowDrag::Move;
    switch (drag) {
    case ENcDrag::None: return false;
    case ENcDrag::Move: kind = EWindowDrag::Move; break;
    case ENcDrag::Left: kind = EWindowDrag::Left; break;
    case ENcDrag::Right: kind = EWindowDrag::Right; break;
    case ENcDrag::Bottom: kind = EWindowDrag::Bottom; break;
    case ENcDrag::TopLeft: kind = EWindowDrag::TopLeft; break;
    case ENcDrag::TopRight: kind = EWindowDrag::TopRight; break;
    case ENcDrag::BottomLeft: kind = EWindowDrag::BottomLeft; break;
    case ENcDrag::BottomRight: kind = EWindowDrag::BottomRight; break;
    }
    return platform::BeginWindowDrag(pWnd, kind, pt.x, pt.y);
}

// The static is made on first use, and the returned reference lets SetDragStarter replace it for
// all windows.
CSkinNcArea::DragStarter& DragStarterRef() {
    static CSkinNcArea::DragStarter fn = StartManagerDrag;
    return fn;
}

// Opposite corners share a diagonal cursor; codes that are not a border give the arrow.
wxStockCursor CursorFor(int32_t nHit) {
    switch (nHit) {
    case kHitLeft:
    case kHitRight: return wxCURSOR_SIZEWE;
    case kHitBottom: return wxCURSOR_SIZENS;
    case kHitTopLeft:
    case kHitBottomRight: return wxCURSOR_SIZENWSE;
    case kHitTopRight:
    case kHitBottomLeft: return wxCURSOR_SIZENESW;
    default: return wxCURSOR_ARROW;
    }
}

}  // namespace

// The state is kept by reference and must outlive this object. The content panel is a child of
// pOuter, which therefore deletes it.
CSkinNcArea::CSkinNcArea(wxWindow* pOuter, NcSkinState& state)
    : m_pOuter(pOuter), m_state(state) {
    // The whole outer area is painted here; the content panel covers the middle.
    m_pOuter->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pContent = new wxPanel(m_pOuter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxTAB_TRAVERSAL | wxBORDER_NONE);
    m_pOuter->Bind(wxEVT_PAINT, &CSkinNcArea::OnPaint, this);
    m_pOuter->Bind(wxEVT_SIZE, &CSkinNcArea::OnSize, this);
    m_pOuter->Bind(wxEVT_LEFT_DOWN, &CSkinNcArea::OnLeftDown, this);
    m_pOuter->Bind(wxEVT_LEFT_UP, &CSkinNcArea::OnLeftUp, this);
    m_pOuter->Bind(wxEVT_LEFT_DCLICK, &CSkinNcArea::OnLeftDClick, this);
    m_pOuter->Bind(wxEVT_RIGHT_DOWN, &CSkinNcArea::OnRightButton, this);
    m_pOuter->Bind(wxEVT_RIGHT_UP, &CSkinNcArea::OnRightButton, this);
    m_pOuter->Bind(wxEVT_RIGHT_DCLICK, &CSkinNcArea::OnRightButton, this);
    m_pOuter->Bind(wxEVT_MOTION, &CSkinNcArea::OnMotion, this);
    m_pOuter->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinNcArea::OnCaptureLost, this);
    // Places the panel without waiting for the first size event.
    LayoutContent();
}

// Uses m_pOuter, so this object must be destroyed while the outer window still exists.
CSkinNcArea::~CSkinNcArea() {
    if (m_pOuter->HasCapture()) m_pOuter->ReleaseMouse();
}

// An empty function restores StartManagerDrag. The previous starter is returned so that the caller
// can put it back.
CSkinNcArea::DragStarter CSkinNcArea::SetDragStarter(DragStarter fnStarter) {
    DragStarter previous = std::move(DragStarterRef());
    DragStarterRef() = fnStarter ? std::move(fnStarter) : DragStarter(StartManagerDrag);
    return previous;
}

CNcMetrics CSkinNcArea::Metrics() const {
    return NcMetrics(m_state.m_nFlags, NcPictureSizesFromStyle());
}

// Sizes are held at 0 when the window is smaller than its frame: edges at left 4 and right 2 would
// give a width of -2.
wxRect CSkinNcArea::ContentRect() const {
    wxSize size = m_pOuter->GetClientSize();
    CRectL rc = SkinNcCalcSize({0, 0, size.x, size.y}, Metrics());
    return {int(rc.nLeft), int(rc.nTop), std::max(0, int(rc.nRight - rc.nLeft)),
            std::max(0, int(rc.nBottom - rc.nTop))};
}

// Null when the outer window is not a top-level one; callers test for it before minimising,
// maximising or dragging.
wxTopLevelWindow* CSkinNcArea::TopLevel() const {
    return dynamic_cast<wxTopLevelWindow*>(m_pOuter);
}

CRectL CSkinNcArea::WindowRect() const {
    wxRect rc = m_pOuter->GetScreenRect();
    return SkinRect(rc.x, rc.y, rc.width, rc.height);
}

CPointL CSkinNcArea::ScreenPoint(const wxMouseEvent& event) const {
    wxPoint pt = m_pOuter->ClientToScreen(event.GetPosition());
    return {pt.x, pt.y};
}

int32_t CSkinNcArea::HitTest(wxPoint ptScreen) const {
    wxTopLevelWindow* pTop = TopLevel();
    return SkinNcHitTest({ptScreen.x, ptScreen.y}, WindowRect(), m_state,
                         pTop && pTop->IsIconized(), Metrics());
}

void CSkinNcArea::LayoutContent() {
    wxRect rc = ContentRect();
    // Setting the size only on a change avoids needless size events for the panel.
    if (m_pContent->GetRect() != rc) m_pContent->SetSize(rc);
}

void CSkinNcArea::Repaint() {
    NcP(m_pOuter, m_state, m_strWindowText);
}

// SkinSetText decides first; after a refusal the stored text stays as it was. Refresh only queues
// the painting, unlike Repaint, which draws at once.
bool CSkinNcArea::SetText(std::string_view strText) {
    if (!SkinSetText(m_state, strText)) return false;
    m_strWindowText = std::string(strText);
    m_pOuter->Refresh();
    return true;
}

void CSkinNcArea::OnPaint(wxPaintEvent&) {
    // A paint handler must create a wxPaintDC, even if nothing gets drawn, to mark the damaged
    // area as handled.
    wxPaintDC dc(m_pOuter);
    wxSize size = m_pOuter->GetClientSize();
    DF(dc, size.x, size.y, m_state, m_strWindowText);
}

// Not skipped: a top-level window would stretch its only child over all of it.
void CSkinNcArea::OnSize(wxSizeEvent&) {
    LayoutContent();
    m_pOuter->Refresh();
}

// SkinNcLButtonDown decides first. None means the press is handled and waits for its release,
// Restore brings back an iconised window, and anything else goes on to the drag and then to the
// owner.
void CSkinNcArea::OnLeftDown(wxMouseEvent& event) {
    CPointL pt = ScreenPoint(event);
    wxTopLevelWindow* pTop = TopLevel();
    CNcMetrics m = Metrics();
    switch (SkinNcLButtonDown(pt, WindowRect(), m_state, pTop && pTop->IsIconized(), m)) {
    case ENcAction::None:
        // A caption button acts on the release, which must come here wherever it happens.
        if (!m_pOuter->HasCapture()) m_pOuter->CaptureMouse();
        return;
    case ENcAction::Restore:
        if (pTop) pTop->Iconize(false);
        return;
    default:
        break;
    }
    ENcDrag drag = NcDragFor(HitTest({pt.x, pt.y}));
    // A press on a menu title opens its menu: the window manager's drag would take the pointer.
    if (drag == ENcDrag::Move && m_state.m_pOwner && m_state.m_pOwner->TitleAt(pt))
        drag = ENcDrag::None;
    // The starter's result is not used: the owner gets the press whether or not a drag began.
    if (pTop && drag != ENcDrag::None) DragStarterRef()(pTop, drag, {pt.x, pt.y});
    SkinNcOwnerPress(m_state, pt);
}

// Capture is given up before the action is worked out, so no path leaves the mouse captured.
// HasCapture is tested because releasing without holding it is an error in wxWidgets.
void CSkinNcArea::OnLeftUp(wxMouseEvent& event) {
    if (m_pOuter->HasCapture()) m_pOuter->ReleaseMouse();
    CPointL pt = ScreenPoint(event);
    wxTopLevelWindow* pTop = TopLevel();
    CNcMetrics m = Metrics();
    ENcAction action = SkinNcLButtonUp(pt, WindowRect(), m_state, pTop && pTop->IsMaximized(), m);
    wxWindow* pOuter = m_pOuter;
    switch (action) {
    case ENcAction::PostMinimise:
        // CallAfter delays the change until the event loop runs again, after this handler has
        // returned. The call is queued on the window itself and is dropped if that window is
        // destroyed first.
        if (pTop) pTop->CallAfter([pTop] { pTop->Iconize(true); });
        break;
    case ENcAction::PostMaximise:
        if (pTop) pTop->CallAfter([pTop] { pTop->Maximize(true); });
        break;
    case ENcAction::PostRestore:
        if (pTop) pTop->CallAfter([pTop] { pTop->Maximize(false); });
        break;
    case ENcAction::PostClose:
        // Closing may destroy the window, so it is posted; the Repaint below still finds the
        // window alive.
        pOuter->CallAfter([pOuter] { pOuter->Close(); });
        break;
    default:
        // Releases that trigger no caption action need no repaint.
        return;
    }
    Repaint();
}

void CSkinNcArea::OnLeftDClick(wxMouseEvent&) {
    // A double click never maximises; elsewhere the platform has nothing to do either.
}

// Serves right press, release and double click. The event is not skipped, so default handling does
// not run.
void CSkinNcArea::OnRightButton(wxMouseEvent&) {
    // No system menu opens.
}

// The hit test runs on each move, so the cursor changes as soon as the pointer crosses from one
// border zone to another.
void CSkinNcArea::OnMotion(wxMouseEvent& event) {
    CPointL pt = ScreenPoint(event);
    m_pOuter->SetCursor(wxCursor(CursorFor(HitTest({pt.x, pt.y}))));
    SkinNcMouseMove(m_state, pt);
}

// wxWidgets expects a window that captures the mouse to handle this event, so the handler is bound
// although it has nothing to do.
void CSkinNcArea::OnCaptureLost(wxMouseCaptureLostEvent&) {}

namespace {

// The virtual-key code of a key of the toolkit; 0 for none.
uint32_t VirtualKeyOf(int nWxKey) {
    // Both code ranges run in sequence, so WXK_F3 gives kVkF1 + 2.
    if (nWxKey >= WXK_F1 && nWxKey <= WXK_F12) return kVkF1 + uint32_t(nWxKey - WXK_F1);
    // Upper-case letters and digits have the same code on both sides: 'A' is 65 in each.
    if ((nWxKey >= 'A' && nWxKey <= 'Z') || (nWxKey >= '0' && nWxKey <= '9')) return uint32_t(nWxKey);
    // Searches the opposite mapping; if several virtual keys give the same toolkit key, the lowest
    // is returned.
    for (int32_t nVk = 1; nVk < 256; ++nVk)
        if (KeyCodeOfVirtualKey(nVk) == nWxKey) return uint32_t(nVk);
    return 0;
}

// What the control asks its colours as.
ECtlKind KindOf(wxWindow* pWnd, std::string_view& strClass, bool& bReadOnly) {
    // Outputs are preset because most branches leave them alone. The class names are literals, so
    // the view stays valid after the return.
    bReadOnly = false;
    strClass = "";
    if (auto* pText = dynamic_cast<wxTextCtrl*>(pWnd)) {
        bReadOnly = !pText->IsEditable();
        strClass = "Edit";
        return ECtlKind::Edit;
    }
    if (dynamic_cast<wxListBox*>(pWnd)) return ECtlKind::ListBox;
    if (dynamic_cast<wxSlider*>(pWnd)) {
        strClass = "msctls_trackbar32";
        return ECtlKind::Static;
    }
    if (dynamic_cast<wxStaticText*>(pWnd)) return ECtlKind::Static;
    // Must follow the specific tests: text boxes, lists, sliders and static texts are wxControls
    // too and would end up here as buttons.
    if (dynamic_cast<wxControl*>(pWnd)) return ECtlKind::Button;
    return ECtlKind::Dialog;
}

}  // namespace

bool RouteSkinKeyEvent(const wxKeyEvent& event) {
    CSkinKeyMsg msg;
    msg.nKey = VirtualKeyOf(event.GetKeyCode());
    // A key pressed with Alt is a system key; its data carries the repeat count 1 and the
    // Alt context bit.
    msg.bSysKeyDown = event.AltDown() && !event.ControlDown();
    // Alt together with Ctrl counts as a plain key-down. Exactly one of the two flags is set.
    msg.bKeyDown = !msg.bSysKeyDown;
    msg.nKeyData = msg.bSysKeyDown ? 0x20000001u : 1u;
    return RouteSkinKey(msg, AltShortcutsOn());
}

// pParent must not be null. Its own colours are not changed, only those of the windows below it.
void ApplySkinColours(wxWindow* pParent, const wxColour& edit, const wxColour& back,
                      bool bChildWindow) {
    const bool bTile = StyleSwitch(SS_TILEDIALOGS);
    for (wxWindow* pChild : pParent->GetChildren()) {
        std::string_view strClass;
        bool bReadOnly = false;
        ECtlKind kind = KindOf(pChild, strClass, bReadOnly);
        CCtlColour colour = ClassifyCtlColour(kind, strClass, bReadOnly, bTile, bChildWindow);
        // A brush choice wins over transparency; a control with neither keeps the background it
        // has.
        if (colour.nBrush == ECtlBrush::Edit)
            pChild->SetBackgroundColour(edit);
        else if (colour.nBrush == ECtlBrush::Background)
            pChild->SetBackgroundColour(back);
        // A transparent control keeps no background of its own: the window's shows through.
        else if (colour.bTransparent)
            pChild->SetBackgroundColour(wxNullColour);
        pChild->SetForegroundColour(StyleWxColour(StyleColor(colour.nText)));
        if (colour.bDialogFont && StyleWxFont(SF_DIALOG).IsOk()) pChild->SetFont(StyleWxFont(SF_DIALOG));
        pChild->Refresh();
        // Only plain containers are entered, so the inner windows of a wxControl keep their
        // colours.
        if (kind == ECtlKind::Dialog) ApplySkinColours(pChild, edit, back, bChildWindow);
    }
}
