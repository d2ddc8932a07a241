/*
 * Joins CTessarandView to wxWidgets in both directions. Toolkit events become plain values (flags,
 * virtual keys, scroll codes) and go to the view, the mouse handler, the menu or the drop entry.
 * FillRect and Present change only m_backing and mark the touched area; OnPaint copies the bitmap
 * to the screen later. EnsureBacking replaces that bitmap when the client size has changed and
 * sets m_bNewBacking, which makes the next paint ask the view for a frame. InitialUpdate is a
 * separate step after construction, and the destructor undoes it.
 */
#include "app/view/TessarandView_ui.h"

#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/filesys.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

#include "app/AppWindows_ui.h"
#include "app/frame/ScopeWnd_ui.h"
#include "app/view/ViewMenu.h"
#include "app/view/ViewPort.h"
#include "app/view/ViewUrlDrop.h"
#include "base/ports/PeerPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/shell/KeyState_ui.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"

namespace {

// Red sits in the low byte and the top byte is ignored: 0x0080FF gives red 255, green 128, blue 0.
wxColour Colour(uint32_t cr) { return wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF); }

// Carries Shift and Ctrl only; held mouse buttons are not reported.
uint32_t MouseFlags(const wxMouseEvent& event) {
    return (event.ShiftDown() ? kMouseShift : 0) | (event.ControlDown() ? kMouseCtrl : 0);
}

// A local static exists from the first call on, whatever order the program's globals start in. The
// reference lets SetViewFileDropHook swap the hook in place.
ViewFileDropHook& FileDropHook() {
    static ViewFileDropHook fnHook;
    return fnHook;
}

// Text and web addresses dragged from other programs, and files from the desktop (which go to
// the main frame). The toolkit hands the data over only at the drop, so the entry's test and
// the drop run together there.
class CViewDropTarget : public wxDropTarget {
public:
    explicit CViewDropTarget(CViewUrlDrop& drop) : m_drop(drop) {
        m_pUrl = new wxURLDataObject();
        SetDataObject(m_pUrl);
    }
    // Answers link at every position, because the data is not known yet; a refusal can come only
    // from OnData.
    wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return wxDragLink; }
    void OnLeave() override { m_drop.OnDragLeave(); }
    // The result tells the source what became of the data: copy for files, link for an accepted
    // address, none for a refusal.
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult) override {
        // GetData fills m_pUrl, so it has to succeed before the address is read.
        if (!GetData()) return wxDragNone;
        // The desktop offers files as a list of file addresses, one a line.
        const wxString urls = m_pUrl->GetURL();
        // Tested first, so that file addresses go to the hook and do not reach m_drop.
        if (urls.StartsWith("file:")) {
            std::vector<std::string> files;
            for (wxString line : wxSplit(urls, '\n')) {
                // Splitting at the line feed leaves a carriage return on lines that end in both,
                // and it would become part of the file name. Blank lines fail the test below and
                // drop out.
                line.Trim().Trim(false);
                if (line.StartsWith("file:"))
                    files.push_back(wxFileSystem::URLToFileName(line).GetFullPath().utf8_string());
            }
            // Calling an empty std::function throws, so a drop without a hook is refused here, as
            // is a list that yields no file.
            if (!FileDropHook() || files.empty()) return wxDragNone;
            FileDropHook()(files, x, y);
            return wxDragCopy;
        }
        // Converted to one byte a character, and copied with its length instead of up to a
        // terminator.
        const wxScopedCharBuffer bytes = m_pUrl->GetURL().mb_str(wxConvISO8859_1);
        if (m_drop.OnDragEnter(std::string(bytes.data(), bytes.length())) != EDropEffect::Link)
            return wxDragNone;
        return m_drop.OnDrop({x, y}) ? wxDragLink : wxDragNone;
    }

private:
    // Borrowed from the window, which removes this target before it destroys the drop entry.
    CViewUrlDrop& m_drop;
    // Owned by the base class since SetDataObject; kept here to read the address back.
    wxURLDataObject* m_pUrl;
};

}  // namespace

// The caller can keep the returned hook and put it back later. An empty hook makes OnData refuse
// files.
ViewFileDropHook SetViewFileDropHook(ViewFileDropHook fnHook) {
    return std::exchange(FileDropHook(), std::move(fnHook));
}

// The order matters: the handlers use m_pView, m_pMouse and m_pMenu without a null test, so each
// event is bound only after the objects it needs exist.
CTessarandViewWnd::CTessarandViewWnd(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxHSCROLL | wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE) {
    // Keeps the toolkit from erasing the window before each paint, which would flicker; OnPaint
    // covers the client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    m_pServices = MakeViewServices();
    m_pView = std::make_unique<CTessarandView>(*this, *m_pServices);
    m_pView->SetScreenWidth(wxSystemSettings::GetMetric(wxSYS_SCREEN_X));
    SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    SetScrollbar(wxVERTICAL, 0, 0, 0);
    if (RendererPlugin()) {
        std::array<float, 4> projection{};
        // The window's address serves as its handle, the same value that InitialUpdate publishes.
        // The projection is taken over only if the start succeeds.
        if (StartRendererView(TessHandle(reinterpret_cast<uintptr_t>(this)), nullptr, projection)) {
            m_pView->m_afPluginProjection = projection;
            // The plug-in draws the message line and the names in fonts of its own.
            m_pView->SetMessageFont(RegGetString("Fonts", "MessageFont", "Arial,*12,B"));
            m_pView->SetNamesFont(RegGetString("Fonts", "NamesFont", "Arial,12"));
        }
    }
    Bind(wxEVT_PAINT, &CTessarandViewWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CTessarandViewWnd::OnSize, this);
    Bind(wxEVT_SCROLLWIN_TOP, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_BOTTOM, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEUP, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_LINEDOWN, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEUP, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CTessarandViewWnd::OnScroll, this);
    Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CTessarandViewWnd::OnScroll, this);
    m_pMouseServices = MakeViewMouseServices(*this, *this);
    m_pMouse = std::make_unique<CViewMouse>(*m_pMouseServices);
    // One services object serves both the menu and the drop entry.
    m_pMenuServices = MakeViewMenuServices(*this);
    m_pMenu = std::make_unique<CViewMenu>(*m_pMenuServices);
    m_pUrlDrop =
        std::make_unique<CViewUrlDrop>(*m_pMenuServices, [] { return PeerPort()->Visiting(); });
    Bind(wxEVT_LEFT_DOWN, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_MIDDLE_DOWN, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_DOWN, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_UP, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_RIGHT_DCLICK, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_MOTION, &CTessarandViewWnd::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CTessarandViewWnd::OnMouse, this);
    // wxWidgets requires a window that captures the mouse to handle this event and asserts
    // otherwise.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTessarandViewWnd::OnCaptureLost, this);
    // The window owns the target from here on, while the target only refers to m_pUrlDrop.
    SetDropTarget(new CViewDropTarget(*m_pUrlDrop));
    Bind(wxEVT_KEY_DOWN, &CTessarandViewWnd::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CTessarandViewWnd::OnKeyUp, this);
    Bind(wxEVT_CHAR, &CTessarandViewWnd::OnChar, this);
    // The movement keys ask whether Ctrl is held.
    SetViewKeyState([](uint32_t nVirtualKey) {
        // A virtual key without a toolkit code counts as not held.
        const int nKey = KeyCodeOfVirtualKey(int32_t(nVirtualKey));
        return nKey > 0 && wxGetKeyState(wxKeyCode(nKey));
    });
}

// Whatever could still call in (key query, tip, drop target, capture) is detached first; then the
// parts go, the view after the plug-in's exit. m_pServices, which the view was built on, is a
// member and so outlives the explicit reset of m_pView.
CTessarandViewWnd::~CTessarandViewWnd() {
    SetViewKeyState(nullptr);
    CloseTip();
    SetDropTarget(nullptr);
    if (HasCapture()) wxWindow::ReleaseMouse();
    m_pUrlDrop.reset();
    m_pMenu.reset();
    m_pMouse.reset();
    // Cleared only while it still names this window, so that another view published since then
    // stays in place.
    if (MainViewWindow.load() == reinterpret_cast<uintptr_t>(this)) MainViewWindow = 0;
    if (m_bTicking) SetMainTick(0);
    if (const CRendererExports* pPlugin = RendererPlugin(); pPlugin && pPlugin->Exit)
        pPlugin->Exit();
    m_pView.reset();
    FreeBackBuffer();
}

void CTessarandViewWnd::InitialUpdate() {
    MainViewWindow = reinterpret_cast<uintptr_t>(this);
    // Also true when SetMainTick answers 0 but a tick is running; the destructor then stops that
    // one too.
    m_bTicking = SetMainTick(1) != 0 || MainTickRunning();
}

CViewRect CTessarandViewWnd::ClientRect() {
    const wxSize size = GetClientSize();
    return {0, 0, size.x, size.y};
}

// Costs little when the size is unchanged, so every drawing path starts with it. An empty client
// area leaves m_backing as it was, possibly invalid, which is why callers test IsOk afterwards.
void CTessarandViewWnd::EnsureBacking() {
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    if (m_backing.IsOk() && m_backing.GetWidth() == size.x && m_backing.GetHeight() == size.y)
        return;
    m_backing = wxBitmap(size.x, size.y, 24);
    {
        // A bitmap can be selected into only one memory DC at a time, so the inner block ends this
        // one before anything else draws. A new bitmap's content is undefined until cleared.
        wxMemoryDC dc(m_backing);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
    }
    // The client area changes without a size event too (the fixed mode's scroll bars take from
    // it): the next paint puts the view's frame into the new picture.
    m_bNewBacking = true;
    Refresh(false);
}

void CTessarandViewWnd::FillRect(const CViewRect& rect, uint32_t crColour) {
    EnsureBacking();
    if (!m_backing.IsOk()) return;
    {
        wxMemoryDC dc(m_backing);
        // Without this the rectangle would get an outline in the default pen. Right and bottom are
        // exclusive: 10 to 30 fills 20 columns.
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(Colour(crColour)));
        dc.DrawRectangle(rect.nLeft, rect.nTop, rect.nRight - rect.nLeft, rect.nBottom - rect.nTop);
    }
    RefreshRect(wxRect(rect.nLeft, rect.nTop, rect.nRight - rect.nLeft, rect.nBottom - rect.nTop),
                false);
}

// Copies a part of the image into the backing bitmap, with source column xSrc landing at window
// column x. The pixels are read as four bytes each, top row first.
void CTessarandViewWnd::Present(const CTexPixels& image, int32_t xSrc, int32_t ySrc, int32_t nWidth,
                                int32_t nHeight, int32_t x, int32_t y) {
    EnsureBacking();
    if (!m_backing.IsOk() || !image.pBits) return;
    // Only what lies on the image and on the window.
    const int32_t x0 = std::max({xSrc, 0, -x + xSrc}), y0 = std::max({ySrc, 0, -y + ySrc});
    // The limits are source columns. With xSrc 0, nWidth 100, x 600 and a window 640 wide, the
    // last term is 40, so 40 columns are copied.
    const int32_t x1 = std::min({xSrc + nWidth, image.nWidth, m_backing.GetWidth() - x + xSrc});
    const int32_t y1 = std::min({ySrc + nHeight, image.nHeight, m_backing.GetHeight() - y + ySrc});
    if (x0 >= x1 || y0 >= y1) return;
    // Left uncleared, since the loop writes every pixel.
    wxImage part(x1 - x0, y1 - y0, false);
    unsigned char* pOut = part.GetData();
    for (int32_t r = y0; r < y1; ++r) {
        // Rows are found by the stride, which may exceed the pixels' own width. The source holds
        // blue, green, red and an unread fourth byte; wxImage wants red first.
        const uint8_t* pRow = image.pBits + size_t(r) * size_t(image.nStride);
        for (int32_t c = x0; c < x1; ++c, pOut += 3) {
            pOut[0] = pRow[4 * c + 2];
            pOut[1] = pRow[4 * c + 1];
            pOut[2] = pRow[4 * c];
        }
    }
    // Moves the target by what was cut off at the left and top: x -10 with xSrc 0 makes x0 10, and
    // the part lands at 0.
    const int32_t xDst = x + (x0 - xSrc), yDst = y + (y0 - ySrc);
    {
        wxMemoryDC dc(m_backing);
        dc.DrawBitmap(wxBitmap(part, 24), xDst, yDst);
    }
    RefreshRect(wxRect(xDst, yDst, x1 - x0, y1 - y0), false);
}

std::optional<CViewRect> CTessarandViewWnd::ScopeRect() {
    if (!CScopeWnd::Get()) return std::nullopt;
    const CRectL rc = ScopeSceneRect();
    return CViewRect{rc.nLeft, rc.nTop, rc.nRight, rc.nBottom};
}

void CTessarandViewWnd::PresentScope(const CTexPixels& image, int32_t nWidth, int32_t nHeight,
                                     int32_t x, int32_t y) {
    CScopeWnd* pScope = CScopeWnd::Get();
    // The scope takes 32-bit, top-down pictures only; others are dropped silently. This path
    // bypasses the backing bitmap.
    if (!pScope || !image.pBits || image.nBits != 32 || image.bBottomUp) return;
    pScope->PresentScene(image.pBits, image.nStride, std::min(nWidth, image.nWidth),
                         std::min(nHeight, image.nHeight), x, y);
}

// Refresh only marks the window; Update has the pending paint handled without waiting for the
// event loop.
void CTessarandViewWnd::RedrawNow() {
    Refresh(false);
    Update();
}

void CTessarandViewWnd::SetScrollBar(bool bHorizontal, const CScrollAxis& axis) {
    const int nOrient = bHorizontal ? wxHORIZONTAL : wxVERTICAL;
    if (!axis.bShown) {
        SetScrollbar(nOrient, 0, 0, 0);
        return;
    }
    // The toolkit's highest position is range minus thumb. For nRange 200 that is 201 minus 1, so
    // the positions run from 0 to 200.
    SetScrollbar(nOrient, axis.nPos, 1, axis.nRange + 1);
}

void CTessarandViewWnd::SetCursor(EViewCursor cursor) {
    // Stored as requested, even when the arrow is shown in its place, because CurrentCursor
    // answers from here.
    m_lastCursor = cursor;
    // The pack's pictures, loaded by the windowed start; before it the arrow.
    const CAppDrawingObjects* pDrawing = AppDrawing();
    wxWindow::SetCursor(pDrawing ? pDrawing->Cursor(ViewCursorId(cursor))
                                 : wxCursor(wxCURSOR_ARROW));
}

// The qualifier is needed: without it the method would call itself.
bool CTessarandViewWnd::HasFocus() { return wxWindow::HasFocus(); }

std::optional<CUIPoint> CTessarandViewWnd::CursorInWindow() {
    // Hidden behind the browser the view has no place on the screen for the cursor to be in.
    if (!IsShownOnScreen()) return std::nullopt;
    const wxPoint at = ScreenToClient(wxGetMousePosition());
    // The whole window's size, not the client area's, so a cursor over a scroll bar still counts
    // as inside.
    const wxSize size = GetSize();
    if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y) return std::nullopt;
    return CUIPoint{at.x, at.y};
}

// Closes the previous tip first, so at most one stands. The point is in client coordinates and the
// popup is placed in screen coordinates.
void CTessarandViewWnd::ShowTip(const std::string& strText, int32_t x, int32_t y) {
    CloseTip();
    // The popup ends itself on Destroy.
    auto* pTip = new CToolTipWnd();
    pTip->SetText(strText);
    const wxPoint at = wxWindow::ClientToScreen(wxPoint(x, y));
    pTip->ShowAt(at.x, at.y);
    m_pTip = pTip;
}

// Does nothing without a tip, so callers need not check. The pointer is cleared because the popup
// must not be used after Destroy.
void CTessarandViewWnd::CloseTip() {
    if (!m_pTip) return;
    m_pTip->Destroy();
    m_pTip = nullptr;
}

bool CTessarandViewWnd::ClientToScreen(int32_t& x, int32_t& y) {
    const wxPoint p = wxWindow::ClientToScreen(wxPoint(x, y));
    x = p.x, y = p.y;
    return true;
}

// Unlike CursorInWindow this makes no bounds test, so client coordinates may be negative or beyond
// the edge.
std::optional<CUIPoint> CTessarandViewWnd::CursorPos(bool bClient) {
    wxPoint at = wxGetMousePosition();
    if (bClient) at = ScreenToClient(at);
    return CUIPoint{at.x, at.y};
}

CUIPoint CTessarandViewWnd::ScreenSize() {
    return {wxSystemSettings::GetMetric(wxSYS_SCREEN_X),
            wxSystemSettings::GetMetric(wxSYS_SCREEN_Y)};
}

wxImage CTessarandViewWnd::BackingImage() {
    return m_backing.IsOk() ? m_backing.ConvertToImage() : wxImage();
}

// Converts the whole bitmap for a single pixel, so use BackingImage for many. A point outside, or
// a missing bitmap, gives 0, the same as black.
uint32_t CTessarandViewWnd::PixelAt(int32_t x, int32_t y) {
    const wxImage image = BackingImage();
    if (!image.IsOk()) return 0;
    if (x < 0 || y < 0 || x >= image.GetWidth() || y >= image.GetHeight()) return 0;
    return uint32_t(image.GetRed(x, y)) | uint32_t(image.GetGreen(x, y)) << 8 |
           uint32_t(image.GetBlue(x, y)) << 16;
}

void CTessarandViewWnd::OnPaint(wxPaintEvent&) {
    // A paint handler has to create this even if it then draws nothing; on some platforms the
    // paint request would otherwise keep coming back.
    wxPaintDC dc(this);
    EnsureBacking();
    if (!m_backing.IsOk()) return;
    // The flag is cleared before the view draws, so a bitmap replaced during that drawing can set
    // it again for the next paint.
    if (std::exchange(m_bNewBacking, false)) m_pView->PaintView(false);
    dc.DrawBitmap(m_backing, 0, 0);
}

void CTessarandViewWnd::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    EnsureBacking();
    // An empty size is passed on too, although no bitmap is made for it.
    m_pView->OnSize(size.x, size.y);
    event.Skip();
}

void CTessarandViewWnd::OnScroll(wxScrollWinEvent& event) {
    const wxEventType type = event.GetEventType();
    // Thumb tracking and release have no branch below and stay Other, for which ScrollPosition
    // keeps the current position.
    EScrollCode code = EScrollCode::Other;
    if (type == wxEVT_SCROLLWIN_TOP)
        code = EScrollCode::Top;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        code = EScrollCode::Bottom;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        code = EScrollCode::LineUp;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        code = EScrollCode::LineDown;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        code = EScrollCode::PageUp;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        code = EScrollCode::PageDown;
    m_pView->OnScroll(event.GetOrientation() == wxHORIZONTAL, code);
}

void CTessarandViewWnd::BeginCapture() {
    // wxWidgets expects one release for each capture, so a repeated request must not capture
    // again.
    if (!HasCapture()) wxWindow::CaptureMouse();
}

void CTessarandViewWnd::EndCapture() {
    // Releasing a mouse that is not captured would trip a toolkit assertion.
    if (HasCapture()) wxWindow::ReleaseMouse();
}

int32_t CTessarandViewWnd::EdgeWidth() {
    // The height of a horizontal scroll bar; wxWidgets answers -1 where the platform does not know
    // it.
    return wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
}

// No event is skipped, so the toolkit's default handling does not run. That is why a left press
// takes the focus explicitly, without which no keys would arrive.
void CTessarandViewWnd::OnMouse(wxMouseEvent& event) {
    const wxEventType type = event.GetEventType();
    const uint32_t nFlags = MouseFlags(event);
    const int32_t x = event.GetX(), y = event.GetY();
    if (type == wxEVT_LEFT_DOWN) {
        SetFocus();
        m_pMouse->OnLButtonDown(nFlags, x, y);
    } else if (type == wxEVT_LEFT_UP) {
        m_pMouse->OnLButtonUp(nFlags, x, y);
    } else if (type == wxEVT_LEFT_DCLICK) {
        m_pMouse->OnLButtonDblClk(nFlags, x, y);
    } else if (type == wxEVT_MIDDLE_DOWN) {
        m_pMouse->OnMButtonDown(nFlags, x, y);
    } else if (type == wxEVT_RIGHT_DOWN) {
        m_pMouse->OnRButtonDown(nFlags, x, y);
    } else if (type == wxEVT_RIGHT_UP) {
        // The menu opens only when the mouse handler answers true for this release.
        if (m_pMouse->OnRButtonUp(nFlags, x, y)) m_pMenu->OpenMenu(nFlags, x, y);
    } else if (type == wxEVT_RIGHT_DCLICK) {
        m_pMouse->OnRButtonDblClk(nFlags, x, y);
    } else if (type == wxEVT_MOTION) {
        m_pMouse->OnMouseMove(nFlags, x, y);
    } else if (type == wxEVT_MOUSEWHEEL) {
        m_pMouse->OnMouseWheel(event.GetWheelRotation());
    }
}

// Another window took the mouse: a running drag ends where the cursor is.
void CTessarandViewWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (!m_pMouse->Dragged()) return;
    // The event carries no position, so the cursor is read from the screen.
    const wxPoint at = ScreenToClient(wxGetMousePosition());
    m_pMouse->EndThingDrag(at.x, at.y);
}

void CTessarandViewWnd::OnKeyDown(wxKeyEvent& event) {
    // Zero stands for a key without a virtual key; it is still skipped on and can produce a
    // character.
    const uint32_t nKey = uint32_t(VirtualKeyOfKeyCode(event.GetKeyCode()));
    if (event.AltDown()) {
        // A system key: the Alt shortcuts first, else the menus.
        if (nKey && m_pView->PreTranslateMessage(true, nKey, kKeyAltContext | 1)) return;
        event.Skip();
        return;
    }
    if (nKey) m_pView->OnKeyDown(nKey, 1, 0);
    // Characters follow from the key-down.
    event.Skip();
}

// Sent with or without Alt, so a key pressed before Alt went down still gets its release.
void CTessarandViewWnd::OnKeyUp(wxKeyEvent& event) {
    const uint32_t nKey = uint32_t(VirtualKeyOfKeyCode(event.GetKeyCode()));
    if (nKey) m_pView->OnKeyUp(nKey, 1, 0);
    event.Skip();
}

void CTessarandViewWnd::OnChar(wxKeyEvent& event) {
    if (event.AltDown() || event.ControlDown()) {
        event.Skip();
        return;
    }
    // Keys without a character fall back to their key code. Function keys lie above 0xFF and are
    // turned away below, as is the euro sign (0x20AC), while é (0xE9) goes to the view.
    int nChar = event.GetUnicodeKey() != WXK_NONE ? int(event.GetUnicodeKey()) : event.GetKeyCode();
    if (nChar == WXK_NUMPAD_ENTER) nChar = WXK_RETURN;
    // Characters of the program's code page only; others go to the default handling.
    if (nChar <= 0 || nChar > 0xFF || !m_pView->OnChar(uint32_t(nChar), 1, 0)) event.Skip();
}
