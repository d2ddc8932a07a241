/*
 * Shows a showcase's items in a floating, scrollable window and handles pressing, dragging and
 * activating them. Redraw arranges the items, renders the visible part into a 16-bit back buffer
 * and repaints; OnPaint copies that buffer and adds a dragged item on top. Item rectangles and
 * press points are in view coordinates, drawing is in client coordinates, and the scroll offset
 * converts between them. Hover, press and drag state lives in the showcase's item list, which the
 * mouse handlers change. A change to the picture has to set m_bDirty, or the old buffer is shown
 * again. The frame reports its end to the showcase code once.
 */
#include "spaces/ui/ShowcaseWnd_ui.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <algorithm>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "base/ports/ShellPort.h"
#include "base/settings/WndPlacement_ui.h"
#include "platform/text/Text1252.h"
#include "spaces/User.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr uint32_t kFrameDark = 0x404040;
constexpr uint32_t kFrameLight = 0xCECECE;
constexpr uint32_t kTransparentKey = 0xFF00FF;
constexpr int32_t kIconWidth = 80;

wxString Wx(const std::string& s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }

wxRect ToWx(const CRectL& rc) {
    return wxRect(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
}

// Greedy word wrap of a label into lines that fit the width.
std::vector<wxString> WrapLines(wxDC& dc, const wxString& text, int nWidth) {
    std::vector<wxString> lines;
    wxString line;
    // The null escape character switches escaping off, so a backslash in a label stays an ordinary
    // character.
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString candidate = line.empty() ? word : line + " " + word;
        // A line breaks before the word that would overflow it: with width 50 and two words 30
        // wide, the second starts a new line. A single word wider than the limit isn't split and
        // gets a line to itself.
        if (!line.empty() && dc.GetTextExtent(candidate).x > nWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
    }
    // Empty text still gives one empty line, so the result is never empty.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// Keys typed in a showcase steer the scene: the 3-D view's own handlers get them, Alt keys
// through its Alt-key handling.
void BindViewKeys(wxWindow* pWnd) {
    pWnd->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent& event) {
        const uint32_t nKey = uint32_t(event.GetKeyCode());
        if (event.AltDown()) {
            // An Alt key the shell doesn't take goes on to the default handling, such as menu
            // keys.
            if (!ShellPort()->HandleAltKey(nKey, 0)) event.Skip();
            return;
        }
        ShellPort()->ViewKeyDown(nKey, 1, 0);
        // wxWidgets generates the character event only if the key-down event is skipped.
        event.Skip();  // the character follows
    });
    pWnd->Bind(wxEVT_KEY_UP, [](wxKeyEvent& event) {
        ShellPort()->ViewKeyUp(uint32_t(event.GetKeyCode()), 1, 0);
    });
    pWnd->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        // Alt combinations were already offered on key down, so their characters don't reach the
        // scene.
        if (event.AltDown()) return;
        ShellPort()->ViewChar(uint32_t(event.GetKeyCode()), 1, 0);
    });
}

}  // namespace

// ---- the view ----

CShowcaseView::CShowcaseView(wxWindow* pParent, CShowcase& showcase)
    : wxScrolledCanvas(pParent, wxID_ANY, wxDefaultPosition, pParent->GetClientSize(),
                       wxVSCROLL | wxHSCROLL | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE),
      m_showcase(showcase) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // One scroll unit is one pixel, so scroll positions and item coordinates share a scale. The
    // virtual size set next is provisional; Redraw replaces it.
    SetScrollRate(1, 1);
    SetVirtualSize(100, 100);
    Bind(wxEVT_PAINT, &CShowcaseView::OnPaint, this);
    Bind(wxEVT_SIZE, &CShowcaseView::OnSize, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) { MouseMove(e.GetX(), e.GetY()); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { MouseLeave(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        // The key handlers work only while this window has the focus.
        SetFocus();
        ButtonDown(e.GetX(), e.GetY());
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        // With the mouse captured, the release arrives here even when the pointer is over another
        // window, so the window under it is looked up.
        const wxWindow* pUnder = wxFindWindowAtPoint(ClientToScreen(e.GetPosition()));
        ButtonUp(e.GetX(), e.GetY(), pUnder == this);
    });
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        // Items are hit-tested in view coordinates, but menus open at screen coordinates.
        const wxPoint ptView = CalcUnscrolledPosition(e.GetPosition());
        const wxPoint ptScreen = ClientToScreen(e.GetPosition());
        if (CShowcaseItem* pItem = m_showcase.Items().HitTest(ptView.x, ptView.y))
            m_showcase.ItemMenu(*pItem, ptScreen.x, ptScreen.y);
        else
            m_showcase.ViewMenu(ptScreen.x, ptScreen.y);
    });
    // wxWidgets requires a window that captures the mouse to handle losing it; here the loss
    // abandons the drag.
    Bind(wxEVT_MOUSE_CAPTURE_LOST,
         [this](wxMouseCaptureLostEvent&) { m_showcase.Items().m_pDragged = nullptr; });
    // Scrolling shows another part of the view: it is rendered again.
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, [this](wxScrollWinEvent& e) {
            // The event is skipped so that the base class does the scrolling itself.
            MarkDirty();
            e.Skip();
        });
    Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        MarkDirty();
        e.Skip();
    });
    BindViewKeys(this);
    MakeBackBuffer();
}

CShowcaseView::~CShowcaseView() {
    // A window must not be destroyed while it holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

const wxFont& CShowcaseView::Font() const { return StyleFontOr(SF_SMALL, *wxSMALL_FONT); }

std::pair<int32_t, int32_t> CShowcaseView::TextExtent(const std::string& strText) {
    wxClientDC dc(this);
    dc.SetFont(Font());
    // Empty text is measured as "A", so it has width 0 but the height of a normal line.
    const wxSize size = dc.GetTextExtent(Wx(strText.empty() ? std::string("A") : strText));
    return {strText.empty() ? 0 : size.x, size.y};
}

int32_t CShowcaseView::LabelHeight() { return TextExtent("A").second; }

int32_t CShowcaseView::IconHeight() { return StyleItemPictures().m_nHeight; }

void CShowcaseView::MakeBackBuffer() {
    const wxSize size = GetClientSize();
    // The old buffer goes first and the sizes are zeroed, so an early return leaves no size that
    // belongs to a freed buffer.
    DIBFree(m_hBack);
    m_nBackWidth = m_nBackHeight = 0;
    if (size.x <= 0 || size.y <= 0) return;
    // A 5-6-5 DIB: rows of (16 × w + 31) / 32 × 4 bytes, cleared to zero.
    m_hBack = DIBCreate(size.x, size.y, 16);
    if (!m_hBack) {
        // The view then shows nothing; the program goes on.
        if (!m_bReportedNoBuffer) DebugLogText("F BB CShowcaseView\n");
        // Logged once per view, or each resize would repeat the message.
        m_bReportedNoBuffer = true;
        return;
    }
    m_nBackWidth = size.x;
    m_nBackHeight = size.y;
}

void CShowcaseView::OnSize(wxSizeEvent& event) {
    MakeBackBuffer();
    if (m_hBack) Redraw();
    event.Skip();
}

void CShowcaseView::Redraw() {
    const int32_t nWidth = GetClientSize().x;
    // The items are placed for the current width, and the lowest edge becomes the scrollable
    // height, at least 1. This has to precede rendering, which reads the item rectangles.
    const int32_t nBottom = m_showcase.Items().Arrange(*this, nWidth);
    SetVirtualSize(nWidth, std::max(nBottom, 1));
    m_bDirty = true;
    RenderIfDirty();
    Refresh();
    // Paints at once instead of waiting for the event loop.
    Update();
}

bool CShowcaseView::RenderIfDirty() {
    // False means there is no buffer to show, and OnPaint then only clears the window.
    if (!m_hBack) return false;
    if (m_bDirty) Render();
    m_bDirty = false;
    return true;
}

void CShowcaseView::Render() {
    // The view position at the window's top left corner. Scrolled down by 40 it is (0, 40), and an
    // item at view y 100 is drawn at 60.
    const wxPoint ptOffset = CalcUnscrolledPosition(wxPoint(0, 0));
    wxBitmap bmp(m_nBackWidth, m_nBackHeight, 24);
    {
        // The inner block ends the DC and so releases the bitmap before it is converted to an
        // image.
        wxMemoryDC dc(bmp);
        const wxRect rcClient(0, 0, m_nBackWidth, m_nBackHeight);
        if (StyleSwitch(SS_TILESHOWCASE)) {
            // The background's origin moves against the scroll offset, so the tiles scroll along
            // with the items.
            PaintStyleBackgroundAt(dc, rcClient, wxPoint(-ptOffset.x, -ptOffset.y), true,
                                   SC_DIALOGBK);
        } else {
            dc.SetBrush(wxBrush(StyleWxColour(m_crBack)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(rcClient);
        }
        dc.SetFont(Font());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxRect rcVisible(ptOffset, rcClient.GetSize());
        CShowcaseItems& items = m_showcase.Items();
        for (CShowcaseItem* p = items.First(); p; p = p->m_pNext) {
            p->m_bVisible = rcVisible.Intersects(ToWx(p->m_rc));
            // Pictures are requested for visible items only, so items out of view cost no loading
            // here.
            if (p->m_bVisible) items.EnsurePicture(*p);
            // The dragged item is left out because OnPaint draws it over the buffer at the
            // pointer.
            if (p != items.m_pDragged && p->m_bVisible) DrawItem(dc, *p, ptOffset);
        }
    }
    // Into the 16-bit buffer, bottom-up rows as the DIB keeps them.
    const wxImage image = bmp.ConvertToImage();
    uint8_t* pHeader = m_hBack.Lock();
    uint8_t* pBits = const_cast<uint8_t*>(DIBBits(pHeader));
    // Rows are padded to four bytes: at width 101, (1616 + 31) / 32 is 51, times 4 gives 204 bytes
    // for 202 bytes of pixels.
    const size_t nStride = size_t((16 * m_nBackWidth + 31) / 32 * 4);
    const unsigned char* pRgb = image.GetData();
    for (int32_t y = 0; y < m_nBackHeight; ++y) {
        // Image rows run from the top and DIB rows from the bottom: with height 100, image row 0
        // goes to buffer row 99.
        uint8_t* pRow = pBits + size_t(m_nBackHeight - 1 - y) * nStride;
        for (int32_t x = 0; x < m_nBackWidth; ++x) {
            const unsigned char* p = pRgb + (size_t(y) * size_t(m_nBackWidth) + size_t(x)) * 3;
            dib::Put16(pRow + 2 * x, Pack565(p[0], p[1], p[2]));
        }
    }
}

void CShowcaseView::DrawItem(wxDC& dc, CShowcaseItem& item, const wxPoint& ptOffset) {
    const uint32_t nFlags = ShowcaseKind(item.m_nKind).nFlags;
    wxRect rc = ToWx(item.m_rc);
    rc.Offset(-ptOffset.x, -ptOffset.y);
    // A left edge of -1 means no picture was drawn. DrawLabel reads this mark, so it has to run
    // after the picture part.
    item.m_rcPicture.nLeft = -1;
    const uint32_t crText = StyleColor(SC_STANDARDTEXT);
    wxColour labelColour = StyleWxColour(crText);
    if (nFlags & (kShowThumbFile | kShowActorThumb | kShowIcon)) {
        const DIBHandle* pPicture = nullptr;
        int32_t w = 0, h = 0, xSrc = 0;
        if (nFlags & kShowIcon) {
            const CStylePictureSheet& sheet = StyleItemPictures();
            int32_t nIndex = item.IsFolder() ? 1 : 0;
            // A sheet without a second picture gives folders the first one.
            if (nIndex >= sheet.m_nCount) nIndex = 0;
            if (sheet.m_pDIB && *sheet.m_pDIB) {
                pPicture = sheet.m_pDIB.get();
                w = kIconWidth;
                h = sheet.m_nHeight;
                // The icons lie side by side, each 80 wide, so the folder icon starts at x 80.
                xSrc = nIndex * kIconWidth;
            }
        } else if (item.m_hPicture) {
            pPicture = &item.m_hPicture;
            w = item.m_nPicWidth;
            h = item.m_nPicHeight;
        }
        if (pPicture) {
            // Centred across the item: a picture 80 wide in an item 100 wide starts 10 pixels in.
            const int32_t x = rc.x + (rc.width - w) / 2;
            PaintDIBTransparent(dc, x, rc.y, w, h, *pPicture, xSrc, 0, kTransparentKey);
            // Stored in view coordinates like m_rc, by adding back the offset that was taken off
            // rc.
            item.m_rcPicture = {x + ptOffset.x, rc.y + ptOffset.y, x + ptOffset.x + w,
                                rc.y + ptOffset.y + h};
        }
    } else {
        const bool bPressed = &item == m_showcase.Items().m_pPressed;
        // Pressing swaps the colours: the plate takes the text colour and the label the background
        // colour. With tiled items, an unpressed plate isn't filled, so the background shows
        // through.
        if (bPressed || !StyleSwitch(SS_TILEITEMS)) {
            dc.SetBrush(wxBrush(StyleWxColour(bPressed ? crText : m_crBack)));
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(rc);
        }
        if (bPressed) labelColour = StyleWxColour(m_crBack);
        DrawFrameRect(dc, rc.x, rc.y, rc.width, rc.height, kFrameDark, kFrameLight);
    }
    DrawLabel(dc, item, rc, labelColour);
}

void CShowcaseView::DrawLabel(wxDC& dc, const CShowcaseItem& item, const wxRect& rc,
                              const wxColour& colour) {
    const uint32_t nFlags = ShowcaseKind(item.m_nKind).nFlags;
    const int32_t nLabel = dc.GetTextExtent("A").y;
    dc.SetTextForeground(colour);
    const wxString text = Wx(item.ShownText());
    if (nFlags & kShowLabelBelow) {
        // The picture's bottom is in view coordinates, and m_rc.nTop - rc.y is the scroll offset
        // that brings it to the window: bottom 180, item top 100 drawn at 60, gives 140. Without a
        // picture the label takes the last line of the rectangle.
        const int32_t y = item.m_rcPicture.nLeft != -1
                              ? item.m_rcPicture.nBottom - (item.m_rc.nTop - rc.y)
                              : rc.GetBottom() + 1 - nLabel;
        const wxRect rcLabel(rc.x, y, rc.width, nLabel);
        dc.DrawLabel(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, rc.width), rcLabel,
                     wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
        return;
    }
    if (item.m_nState & kItemTwoLines) {
        const std::vector<wxString> lines = WrapLines(dc, text, rc.width);
        const int32_t nHeight = nLabel * int32_t(lines.size());
        // The block of lines is centred vertically: two lines of 12 in a height of 40 start 8
        // down.
        int32_t y = rc.y + (rc.height - nHeight) / 2;
        for (const wxString& line : lines) {
            dc.DrawLabel(line, wxRect(rc.x, y, rc.width, nLabel), wxALIGN_CENTRE_HORIZONTAL);
            y += nLabel;
        }
        return;
    }
    dc.DrawLabel(wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, rc.width), rc,
                 wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL);
}

void CShowcaseView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (!RenderIfDirty()) {
        dc.SetBackground(wxBrush(StyleWxColour(m_crBack)));
        dc.Clear();
        return;
    }
    // Drawn at 0, 0 without a scroll offset, because the buffer holds just the part in view.
    dc.DrawBitmap(DIBToDDB(m_hBack, nullptr), 0, 0);
    CShowcaseItems& items = m_showcase.Items();
    if (CShowcaseItem* pDragged = items.m_pDragged) {
        // The dragged item follows the pointer from where it was pressed.
        const wxPoint ptMouse = ScreenToClient(wxGetMousePosition());
        const wxPoint ptView = CalcUnscrolledPosition(ptMouse);
        // DrawItem subtracts this offset, so the item shifts by pointer minus press point.
        // Unscrolled, pressed at (50, 50) with the pointer at (70, 80), the offset is (-20, -30)
        // and the item appears 20 right and 30 down.
        const wxPoint ptOffset =
            CalcUnscrolledPosition(wxPoint(0, 0)) +
            wxPoint(items.m_ptPress.x - ptView.x, items.m_ptPress.y - ptView.y);
        dc.SetFont(Font());
        DrawItem(dc, *pDragged, ptOffset);
    }
    // Only after a full paint may MouseMove draw its frame on the window. That paint has also
    // covered an earlier frame, so its rectangle is forgotten.
    m_bDrawn = true;
    m_rcHighlight = wxRect();
}

void CShowcaseView::RemoveHighlight() {
    if (m_rcHighlight.IsEmpty()) return;
    // Painted over from the back buffer.
    const wxRect rc = m_rcHighlight;
    // Cleared before the restore, so a later call finds nothing left to remove.
    m_rcHighlight = wxRect();
    if (m_hBack) {
        wxClientDC dc(this);
        const wxBitmap bmp = DIBToDDB(m_hBack, nullptr);
        wxMemoryDC source;
        source.SelectObjectAsSource(bmp);
        // The buffer matches the client area pixel for pixel, so source and target positions are
        // the same.
        dc.Blit(rc.GetPosition(), rc.GetSize(), &source, rc.GetPosition());
    }
    RefreshRect(rc, false);
}

void CShowcaseView::ForgetDrawn() {
    // Until the next paint, hovering changes the cursor but draws no frame.
    m_bDrawn = false;
    RemoveHighlight();
}

void CShowcaseView::MouseMove(int32_t x, int32_t y) {
    CShowcaseItems& items = m_showcase.Items();
    const wxPoint ptView = CalcUnscrolledPosition(wxPoint(x, y));
    if (items.m_pPressed) {
        // The capture is taken only once Move returns true, and only once, so a plain click works
        // without it.
        if (items.Move(ptView.x, ptView.y) && !HasCapture()) CaptureMouse();
    } else if (!items.m_pDragged) {
        CShowcaseItem* pHit = items.HitTest(ptView.x, ptView.y);
        if (pHit != items.m_pHover) {
            // The old frame has to go before m_pHover changes and a new one is recorded, as only
            // one rectangle is remembered.
            RemoveHighlight();
            items.m_pHover = pHit;
            if (pHit && m_bDrawn) {
                wxRect rc = ToWx(pHit->m_rc);
                rc.Offset(-CalcUnscrolledPosition(wxPoint(0, 0)));
                // The frame lies one pixel outside the item: 100 by 20 at (10, 10) becomes 102 by
                // 22 at (9, 9).
                rc.Inflate(1);
                wxClientDC dc(this);
                dc.SetPen(wxPen(*wxRED, 1));
                dc.SetBrush(*wxTRANSPARENT_BRUSH);
                dc.DrawRectangle(rc);
                m_rcHighlight = rc;
            }
        }
    }
    // Tested afresh, since the Move above may have started a drag.
    if (items.m_pDragged) {
        SetCursor(wxCursor(wxCURSOR_SIZING));
        Refresh();
    } else {
        SetCursor(wxCursor(items.m_pHover ? wxCURSOR_HAND : wxCURSOR_ARROW));
    }
}

void CShowcaseView::MouseLeave() {
    // Forgetting the hovered item lets it be highlighted again when the pointer returns to it.
    m_showcase.Items().m_pHover = nullptr;
    RemoveHighlight();
}

void CShowcaseView::ButtonDown(int32_t x, int32_t y) {
    const wxPoint ptView = CalcUnscrolledPosition(wxPoint(x, y));
    CShowcaseItems& items = m_showcase.Items();
    CShowcaseItem* pItem = items.HitTest(ptView.x, ptView.y);
    if (!pItem) return;
    items.Press(pItem, ptView.x, ptView.y);
    // The pressed look is part of the buffer, so the buffer must be rendered again.
    m_bDirty = true;
    Refresh();
}

void CShowcaseView::ButtonUp(int32_t, int32_t, bool bOverThisView) {
    CShowcaseItem* pItem = nullptr;
    const EShowcaseRelease release = m_showcase.Items().Release(pItem);
    if (HasCapture()) ReleaseMouse();
    if (release == EShowcaseRelease::eNothing || !pItem) return;
    // What the item holds is copied: moving or applying it may rescan.
    CShowcaseItem item;
    // Only kind, file and label are carried over; the copy has no picture or position.
    item.m_nKind = pItem->m_nKind;
    item.m_strFile = pItem->m_strFile;
    item.m_strLabel = pItem->m_strLabel;
    if (release == EShowcaseRelease::eDrop) {
        // A drop on this same view moves nothing, and the redraw puts the item back in its place.
        if (!bOverThisView) m_showcase.MoveItemToOtherShowcase(item);
        wxYield();
        Redraw();
        return;
    }
    // The released look is shown and pending events run before the item takes effect. ActivateItem
    // comes last because it may change the item list.
    Redraw();
    wxYield();
    m_showcase.ActivateItem(item);
}

// ---- the frame ----

CShowcaseFrame::CShowcaseFrame(wxWindow* pParent, CShowcase& showcase)
    : m_showcase(showcase), m_pKeep(showcase.shared_from_this()) {
    // shared_from_this needs a showcase that is already owned by a shared_ptr.
    Create(pParent, wxID_ANY, Wx(showcase.Identity().m_strTitle), wxPoint(100, 100),
           wxSize(400, 300), wxFRAME_FLOAT_ON_PARENT | wxCLIP_CHILDREN);
    m_pView = new CShowcaseView(Client(), showcase);
    Client()->Bind(wxEVT_SIZE, &CShowcaseFrame::OnClientSize, this);
    Bind(wxEVT_ACTIVATE, &CShowcaseFrame::OnActivate, this);
    BindViewKeys(this);
    Bind(wxEVT_CLOSE_WINDOW, &CShowcaseFrame::OnClose, this);
    // Loaded after the view and the size handler exist, so a restored size reaches the view.
    LoadWndPlacement(*this, ShowcasePlacementName(showcase.Identity()), false);
    wxFrame::Show(true);
}

CShowcaseFrame::~CShowcaseFrame() {
    // Covers a frame destroyed without DestroyShowcase, for example together with its parent;
    // m_bGone prevents a second report.
    if (!m_bGone) ShowcaseWindowGone(m_showcase);
}

void CShowcaseFrame::OnClientSize(wxSizeEvent& event) {
    if (m_pView) m_pView->SetSize(Client()->GetClientSize());
    event.Skip();
}

void CShowcaseFrame::OnActivate(wxActivateEvent& event) {
    // Runs on both gaining and losing activation.
    if (m_pView) m_pView->ForgetDrawn();
    event.Skip();
}

void CShowcaseFrame::OnClose(wxCloseEvent&) { DestroyShowcase(); }

void CShowcaseFrame::BringBack() {
    if (IsIconized()) Iconize(false);
    if (!IsMaximized()) wxFrame::Show(true);
    Raise();
    SetFocus();
}

void CShowcaseFrame::ShowShowcase(bool bShow) { wxFrame::Show(bShow); }

void CShowcaseFrame::DestroyShowcase() {
    if (m_bGone) return;
    // Set before the calls below, so a nested call returns at once. The placement is saved while
    // the window still has its size and position.
    m_bGone = true;
    SaveWndPlacement(*this, ShowcasePlacementName(m_showcase.Identity()));
    ShowcaseWindowGone(m_showcase);
    wxFrame::Destroy();
}

void CShowcaseFrame::RedrawItems() {
    if (m_pView) m_pView->Redraw();
}

void ShowcaseUIInit() {
    SetShowcaseWindowFactory([](CShowcase& showcase) -> IShowcaseWindow* {
        // The frame is handed out as a plain pointer; wxWidgets deletes it after Destroy.
        return new CShowcaseFrame(MainSkinFrame(), showcase);
    });
    SetUserShowcaseCalls({[] { ShowcaseFrameInit(); }, [] { SaveAndCloseShowcases(); }});
}

void ShowcaseUIExit() {
    // Undone in the reverse order of ShowcaseUIInit, so the user calls are gone before the factory
    // is.
    SetUserShowcaseCalls({});
    SetShowcaseWindowFactory(nullptr);
}
