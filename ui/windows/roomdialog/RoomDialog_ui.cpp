/*
 * Puts a room dialog on screen with wxWidgets: a frame holds a skin, and the skin's client area
 * holds a canvas that shows the picture and parents the child controls. Paint, mouse, key, hover
 * and control events on the canvas are translated into CRoomDialog calls, while the dialog drives
 * the frame through IRoomDlgWindow. Both directions depend on m_pDialog, which becomes null as
 * soon as either side lets go, so handlers test it before use. A window is constructed first and
 * then built by CreateFor; the window maker registered during static initialisation does both.
 */
#include "ui/windows/roomdialog/RoomDialog_ui.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/mstream.h>

#include <optional>
#include <string>

#include "base/image/Dib_ui.h"
#include "base/shell/KeyState_ui.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "ui/toolkit/skin/SkinChildWnd_ui.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

// The system's default hover time.
constexpr int kHoverMs = 400;
// The notification codes items know from their controls.
constexpr intptr_t kClicked = 0;
constexpr intptr_t kSelChange = 1;
constexpr intptr_t kEditChange = 0x300;
// The mouse flags of the press and release messages.
constexpr uint32_t kLeftButton = 0x1;
constexpr uint32_t kShift = 0x4;
constexpr uint32_t kControl = 0x8;

// Combines the held button and modifiers into one bit mask: a left press with Shift gives 0x1 |
// 0x4 = 0x5.
uint32_t MouseFlags(const wxMouseEvent& event) {
    return (event.LeftIsDown() ? kLeftButton : 0) | (event.ShiftDown() ? kShift : 0) |
           (event.ControlDown() ? kControl : 0);
}

// Captions are the program's 8-bit text.
wxString Text8(const std::string& str) { return wxString::FromUTF8(platform::AnsiToUtf8(str)); }

// Gives an empty icon when the resource is absent or does not decode, so the caller must test
// IsOk. The PNG handler is added only if none is registered yet. The stream reads the string's
// bytes in place, so data has to outlive the load.
wxIcon DialogIcon() {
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

CRoomDialogWnd::CRoomDialogWnd(CRoomDialog& dialog) : m_pDialog(&dialog) {}

// Covers a window destroyed from outside. m_pDialog is cleared before OnWindowGone runs, so the
// dialog is told once at most; after DestroyWindow it is already null and nothing is reported.
CRoomDialogWnd::~CRoomDialogWnd() {
    m_hoverTimer.Stop();
    CloseHelp();
    if (m_pLoop) m_pLoop->Exit(0);
    // The dialog learns that its window went (a waiting script thread is released).
    if (CRoomDialog* pDialog = std::exchange(m_pDialog, nullptr)) pDialog->OnWindowGone();
}

bool CRoomDialogWnd::CreateFor(wxWindow* pOwner, const CRoomDlgWindowSpec& spec) {
    // 0, 0 is only a placeholder when no position is given; centring waits until the final size is
    // known.
    const wxPoint at = spec.m_position ? wxPoint((*spec.m_position)[0], (*spec.m_position)[1])
                                       : wxPoint(0, 0);
    if (!wxFrame::Create(pOwner, wxID_ANY, Text8(spec.m_strCaption), at, wxDefaultSize,
                         wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                             wxCLIP_CHILDREN | wxFRAME_FLOAT_ON_PARENT | wxFRAME_TOOL_WINDOW))
        return false;
    if (wxIcon icon = DialogIcon(); icon.IsOk()) SetIcon(icon);
    m_pSkin = new CSkinChildWnd(this, wxID_ANY);
    m_pSkin->SetLabel(Text8(spec.m_strCaption));
    // wxWANTS_CHARS lets keys such as Tab and Enter arrive as key events instead of being used up
    // by dialog navigation.
    m_pCanvas = new wxWindow(m_pSkin->Client(), wxID_ANY, wxPoint(0, 0),
                             wxSize(spec.m_nWidth, spec.m_nHeight), wxWANTS_CHARS);
    // Background erasing is left to OnPaint, which avoids a flash before the picture is drawn.
    m_pCanvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The outer size follows the client: whatever the skin's caption and borders take.
    SetClientSize(spec.m_nWidth, spec.m_nHeight);
    m_pSkin->SetSize(GetClientSize());
    const wxSize inner = m_pSkin->Client()->GetClientSize();
    // The first pass measures what the skin takes, the second adds it. For a wanted 300 x 200 with
    // an inner area of 290 x 170, the client becomes 2 * 300 - 290 = 310 by 2 * 200 - 170 = 230,
    // leaving 300 x 200 inside.
    SetClientSize(2 * spec.m_nWidth - inner.x, 2 * spec.m_nHeight - inner.y);
    m_pSkin->SetSize(GetClientSize());
    m_pCanvas->SetSize(spec.m_nWidth, spec.m_nHeight);
    if (!spec.m_position) CentreOnParent();

    // Command events travel from a child up to its parents, so binding on the canvas is enough to
    // hear every control created under it.
    m_pCanvas->Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    m_pCanvas->Bind(wxEVT_LEFT_DOWN, &CRoomDialogWnd::OnMouse, this);
    m_pCanvas->Bind(wxEVT_LEFT_UP, &CRoomDialogWnd::OnMouse, this);
    m_pCanvas->Bind(wxEVT_MOTION, &CRoomDialogWnd::OnMouse, this);
    m_pCanvas->Bind(wxEVT_LEAVE_WINDOW, &CRoomDialogWnd::OnMouse, this);
    m_pCanvas->Bind(wxEVT_KEY_DOWN,
                    [this](wxKeyEvent& event) { OnKey(event, CRoomDialog::EKey::Down); });
    m_pCanvas->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) { OnKey(event, CRoomDialog::EKey::Up); });
    m_pCanvas->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) { OnKey(event, CRoomDialog::EKey::Char); });
    m_hoverTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        if (m_pDialog) m_pDialog->OnMouseHover(m_lastMove.x, m_lastMove.y);
    });
    // The children's commands reach their items by control id; the class library's own
    // routing follows.
    auto clicked = [this](wxCommandEvent& e) { OnChildCommand(e, kClicked); };
    auto selected = [this](wxCommandEvent& e) { OnChildCommand(e, kSelChange); };
    m_pCanvas->Bind(wxEVT_BUTTON, clicked);
    m_pCanvas->Bind(wxEVT_CHECKBOX, clicked);
    m_pCanvas->Bind(wxEVT_LISTBOX, selected);
    m_pCanvas->Bind(wxEVT_COMBOBOX, selected);
    m_pCanvas->Bind(wxEVT_CHOICE, selected);
    m_pCanvas->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { OnChildCommand(e, kEditChange); });
    m_pCanvas->Bind(wxEVT_SCROLL_THUMBTRACK, &CRoomDialogWnd::OnThumbTrack, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        // The close box ends the run with NIL; the window stays until the script closes it.
        if (m_pDialog && event.CanVeto()) {
            // Without the veto wxWidgets would go on to destroy the frame. A close that cannot be
            // vetoed is skipped to that default handling, and the destructor then informs the
            // dialog.
            event.Veto();
            m_pDialog->OnCloseBox();
            return;
        }
        event.Skip();
    });
    Show();
    return true;
}

std::array<int32_t, 4> CRoomDialogWnd::ScreenRect() {
    const wxRect rc = GetScreenRect();
    return {rc.x, rc.y, rc.width, rc.height};
}

// Measured from the canvas, not the frame, because item coordinates start below the skin's caption
// and inside its borders.
std::array<int32_t, 2> CRoomDialogWnd::ClientToScreen(int32_t x, int32_t y) {
    const wxPoint at = m_pCanvas->ClientToScreen(wxPoint(x, y));
    return {at.x, at.y};
}

void CRoomDialogWnd::Redraw(bool bAll) {
    if (bAll) wxFrame::Refresh();
    // Refresh only marks the canvas as dirty; Update makes the paint handler run before this
    // returns.
    m_pCanvas->Refresh(false);
    m_pCanvas->Update();
}

void CRoomDialogWnd::EnableWindow(bool bOn) { wxFrame::Enable(bOn); }

void CRoomDialogWnd::RunModalLoop() {
    // A second loop would overwrite m_pLoop, and EndModalLoop could no longer reach the outer one.
    // The loop lives on this stack frame, so the pointer is valid only while Run is active.
    if (m_pLoop) return;
    wxGUIEventLoop loop;
    m_pLoop = &loop;
    loop.Run();
    m_pLoop = nullptr;
}

void CRoomDialogWnd::EndModalLoop() {
    if (m_pLoop) m_pLoop->Exit(0);
}

void CRoomDialogWnd::ShowHelp(const std::string& strText, int32_t x, int32_t y) {
    CloseHelp();
    auto* pTip = new CToolTipWnd();
    pTip->SetText(strText);
    // m_pHelp only ever holds a popup that was really shown; one that fails is destroyed here.
    if (!pTip->ShowAt(x, y)) {
        pTip->Destroy();
        return;
    }
    m_pHelp = pTip;
}

void CRoomDialogWnd::CloseHelp() {
    if (CToolTipWnd* pTip = std::exchange(m_pHelp, nullptr)) pTip->Destroy();
}

// The dialog lets go of its window: no word back to it.
void CRoomDialogWnd::DestroyWindow() {
    // Must come first: wxWidgets deletes a frame later, not inside Destroy, so events may still
    // arrive. With the pointer null they do nothing, and the destructor sends no OnWindowGone.
    m_pDialog = nullptr;
    m_hoverTimer.Stop();
    CloseHelp();
    if (m_pLoop) m_pLoop->Exit(0);
    wxFrame::Destroy();
}

wxWindow* CRoomDialogWnd::ControlParent() { return m_pCanvas; }

void CRoomDialogWnd::OnPaint() {
    // The paint DC is needed even when nothing is drawn; on Windows the area would otherwise stay
    // invalid and paint events would keep coming.
    wxPaintDC dc(m_pCanvas);
    if (!m_pDialog) return;
    const DIBHandle* pPicture = m_pDialog->PictureForPaint();
    if (!pPicture) return;
    const CRoomDlgPicture picture = m_pDialog->Picture();
    const wxRect rc(0, 0, picture.m_nWidth, picture.m_nHeight);
    DIBPaint(dc, rc, *pPicture, rc, nullptr);
    m_pDialog->AfterPaint();
}

void CRoomDialogWnd::OnMouse(wxMouseEvent& event) {
    event.Skip();
    if (!m_pDialog) return;
    const int32_t x = event.GetX(), y = event.GetY();
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        // Focus returns to the canvas on a press, so that later keys reach OnKey rather than a
        // child control.
        m_pCanvas->SetFocus();
        m_pDialog->OnLeftDown(MouseFlags(event), x, y);
    } else if (type == wxEVT_LEFT_UP) {
        m_pDialog->OnLeftUp(MouseFlags(event), x, y);
    } else if (type == wxEVT_MOTION) {
        m_lastMove = wxPoint(x, y);
        m_pDialog->OnMouseMove(MouseFlags(event), x, y);
        // Each move restarts the countdown, so a hover is reported once the pointer has rested for
        // 400 ms, at the last position stored.
        m_hoverTimer.StartOnce(kHoverMs);
    } else if (type == wxEVT_LEAVE_WINDOW) {
        m_hoverTimer.Stop();
        m_pDialog->OnMouseLeave();
    }
}

// An event is skipped on to wxWidgets when it has no usable code or the dialog declines it.
// Key-downs are skipped in every case, since wxWidgets produces no character event for a key-down
// that was consumed.
void CRoomDialogWnd::OnKey(wxKeyEvent& event, CRoomDialog::EKey kind) {
    if (!m_pDialog) return event.Skip();
    uint32_t nKey = 0;
    if (kind == CRoomDialog::EKey::Char) {
        const int nChar =
            event.GetUnicodeKey() != WXK_NONE ? int(event.GetUnicodeKey()) : event.GetKeyCode();
        // Only codes 1 to 0xFF pass: 0xE9 goes through, while an arrow key's code above 0xFF
        // leaves nKey at 0 and the event is skipped.
        if (nChar > 0 && nChar <= 0xFF) nKey = uint32_t(nChar);
    } else {
        nKey = uint32_t(VirtualKeyOfKeyCode(event.GetKeyCode()));
    }
    if (!nKey || !m_pDialog->OnKey(kind, nKey, 1, 0)) event.Skip();
    // Characters follow from the key-down.
    if (kind == CRoomDialog::EKey::Down) event.Skip();
}

void CRoomDialogWnd::OnChildCommand(wxCommandEvent& event, intptr_t nCode) {
    // The event's id is the one the dialog mapped to an item in TakeControlId; the code tells that
    // item what happened.
    if (m_pDialog) m_pDialog->OnControl(event.GetId(), nCode);
    event.Skip();
}

void CRoomDialogWnd::OnThumbTrack(wxScrollEvent& event) {
    // Here the second argument is the thumb position, not a notification code. Unlike the other
    // commands, the event stops once an item takes it.
    if (!m_pDialog || !m_pDialog->OnControl(event.GetId(), event.GetPosition())) event.Skip();
}

namespace {

// The manager's dialogs get their windows from here once the window library is linked.
[[maybe_unused]] const bool g_bWindowMaker = (SetRoomDlgWindowMaker([](CRoomDialog& dialog,
                                                                       const CRoomDlgWindowSpec&
                                                                           spec) -> IRoomDlgWindow* {
                                                  // Without a running wxWidgets application there can
                                                  // be no window, and the dialog's maker answers null.
                                                  if (!wxTheApp) return nullptr;
                                                  auto* pWnd = new CRoomDialogWnd(dialog);
                                                  if (!pWnd->CreateFor(wxTheApp->GetTopWindow(),
                                                                       spec)) {
                                                      delete pWnd;
                                                      return nullptr;
                                                  }
                                                  // The pointer is not for the receiver to delete: the
                                                  // window is ended through DestroyWindow, and
                                                  // wxWidgets frees it.
                                                  return pWnd;
                                              }),
                                              true);

}  // namespace
