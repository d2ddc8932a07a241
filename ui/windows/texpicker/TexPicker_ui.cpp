/*
 * Puts the picker on screen and keeps the resources its start loads. RegisterTexPicker fills one
 * shared record with the cursor, the text and the knob pictures; it should run before a picker is
 * created, since the constructor reads the text and cursor from there. The window leaves decisions
 * to its CTexPickerLogic: list changes and presses go in, and notices come back through Notify to
 * the parent as events. After the logic changes its list or selection, the window copies them into
 * the wxChoice.
 */
#include "ui/windows/texpicker/TexPicker_ui.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <memory>
#include <utility>

#include "app/Startup.h"
#include "base/image/Dib.h"
#include "base/image/DibTools_ui.h"
#include "base/image/Dib_ui.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "spaces/Agency.h"
#include "ui/toolkit/controls/Rotator_ui.h"
#include "ui/toolkit/cursors/Cursors_ui.h"
#include "ui/toolkit/cursors/StockCursors.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/windows/texpicker/TexPicker.h"

namespace {

constexpr const char* kDragCursor = "173";
constexpr const char* kKnobBitmap = "219";
constexpr const char* kKnobCells = "347";
constexpr int32_t kKnobCellCount = 5;
constexpr uint32_t kNoTextureString = 1085;

struct CPickerStart {
    bool m_bRegistered = false;
    std::string m_strNoTexture;
    uint32_t m_nCursor = 0;
    StyleDIB m_pKnob;
    StyleDIB m_pCells;
};
// A local static is built on first use, so the record is ready whichever caller comes first.
CPickerStart& Start() {
    static CPickerStart start;
    return start;
}

// A failed load becomes a null pointer, so users test the pointer alone and not the handle inside
// it.
StyleDIB Bitmap(const char* pszName) {
    DIBHandle h = DIBTo16Resource(pszName);
    if (!h) return nullptr;
    return std::make_shared<const DIBHandle>(std::move(h));
}

}  // namespace

// Returns 1 even if a picture or the text could not be loaded; TexPickerKnob then hands out a null
// picture.
int RegisterTexPicker() {
    CPickerStart& start = Start();
    start.m_nCursor = LoadNamedCursorHandle(kDragCursor);
    RotatorInit();
    start.m_strNoTexture =
        platform::ResourceString(kNoTextureString).value_or("").substr(0, kTexPickerTextMax);
    start.m_pKnob = Bitmap(kKnobBitmap);
    start.m_pCells = Bitmap(kKnobCells);
    start.m_bRegistered = true;
    return 1;
}

int UnregisterTexPicker() {
    CPickerStart& start = Start();
    // RotatorExit is paired with the RotatorInit of a completed start, so a second call, or one
    // without a start, skips it.
    if (start.m_bRegistered) RotatorExit();
    // Drops this record's references to the pictures; a knob handed out earlier keeps its own
    // shared one.
    start = CPickerStart{};
    return 1;
}

bool TexPickerRegistered() { return Start().m_bRegistered; }
const std::string& TexPickerNoTextureText() { return Start().m_strNoTexture; }
uint32_t TexPickerDragCursor() { return Start().m_nCursor; }

// Zero or less gives the whole single picture; 1 to 5 pick a cell from the strip. With a strip 100
// wide, a cell is 20 wide and n = 3 starts at column 40. Anything above 5 is held to the last
// cell, column 80.
CTexPickerKnob TexPickerKnob(int32_t n) {
    const CPickerStart& start = Start();
    CTexPickerKnob knob;
    if (n <= 0) {
        knob.m_pDIB = start.m_pKnob;
        if (knob.m_pDIB) {
            knob.m_nWidth = DIBWidth(knob.m_pDIB->Lock());
            knob.m_nHeight = DIBHeight(knob.m_pDIB->Lock());
        }
        return knob;
    }
    knob.m_pDIB = start.m_pCells;
    if (!knob.m_pDIB) return knob;
    knob.m_nWidth = DIBWidth(knob.m_pDIB->Lock()) / kKnobCellCount;
    knob.m_nHeight = DIBHeight(knob.m_pDIB->Lock());
    knob.m_xSrc = (std::min(n, kKnobCellCount) - 1) * knob.m_nWidth;
    return knob;
}

wxDEFINE_EVENT(EVT_TEXPICKER_NOTICE, CTexPickerEvent);

CTexPickerEvent::CTexPickerEvent(int nId, CTexPickerNotice notice)
    : wxCommandEvent(EVT_TEXPICKER_NOTICE, nId), m_notice(std::move(notice)) {
    SetInt(m_notice.m_nFlag);
    // For no texture the event's string stays empty, just as for an empty name, so a handler that
    // must tell them apart has to read Notice().
    if (m_notice.m_name) SetString(wxString::FromUTF8(platform::AnsiToUtf8(*m_notice.m_name)));
}

// The logic takes the agency pointer and the no-texture text once, here; a later change of either
// does not reach this picker. Its callback captures this, so the logic must not outlive the
// window, which holds it as a member.
CTexPickerWnd::CTexPickerWnd(wxWindow* pParent, const wxPoint& pt, int32_t nId, uint32_t nFlags,
                             bool bArrowCursor)
    : m_logic(TheAgency(), TexPickerNoTextureText(), nFlags,
              [this](const CTexPickerNotice& notice) { Notify(notice); }) {
    // With a margin of 1 this is 102 by 129, so the list starts at y = 129 - 25 = 104, below the
    // frame's last row, 100.
    const std::array<int32_t, 2> size = TexPickerSize();
    wxWindow::Create(pParent, nId, pt, wxSize(size[0], size[1]),
                     wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE, "VeltoTexPicker");
    // The background is not erased before painting, so OnPaint has to cover the whole client area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The list lies along the bottom edge; the opened part hangs below the picker.
    m_pList = new wxChoice(this, kTexPickerListId, wxPoint(0, size[1] - kTexPickerListHeight),
                           wxSize(size[0], kTexPickerListHeight));
    m_pList->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // A sorted picker starts with its list hidden; a later Show(true) reveals it either way.
    m_pList->Show(!m_logic.Sorted());
    m_logic.Fill();
    SyncList();

    std::shared_ptr<wxCursor> pDrag =
        platform::HandleTable().Get<wxCursor>(TexPickerDragCursor(), kCursorHandleClass);
    // The arrow also stands in when the drag cursor's handle finds no cursor.
    SetCursor(bArrowCursor || !pDrag ? wxCursor(wxCURSOR_ARROW) : *pDrag);

    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, &CTexPickerWnd::OnPress, this);
    Bind(wxEVT_RIGHT_DOWN, &CTexPickerWnd::OnPress, this);
    m_pList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnListChange(); });
}

CTexPickerWnd::~CTexPickerWnd() = default;

// ProcessEvent runs the parent's handlers before it returns, so they run in the middle of the
// logic's Select, OnSelChange or OnButtonDown. As a command event, an unhandled notice climbs on
// to the parent's ancestors.
void CTexPickerWnd::Notify(const CTexPickerNotice& notice) {
    wxWindow* pParent = GetParent();
    if (!pParent) return;
    CTexPickerEvent event(GetId(), notice);
    event.SetEventObject(this);
    pParent->GetEventHandler()->ProcessEvent(event);
}

// Rebuilds the control in the logic's order, because OnListChange passes the control's index
// straight to the logic. SetSelection sends no wxEVT_CHOICE, so this causes no notice.
void CTexPickerWnd::SyncList() {
    m_pList->Clear();
    for (const std::string& strEntry : m_logic.Entries())
        m_pList->Append(wxString::FromUTF8(platform::AnsiToUtf8(strEntry)));
    m_pList->SetSelection(m_logic.Selection() < 0 ? wxNOT_FOUND : m_logic.Selection());
}

// The parent hears of a match inside Select, before the control and the picture on screen have
// caught up.
void CTexPickerWnd::OnMsg1636(const std::optional<std::string>& name) {
    m_logic.Select(name);
    m_pList->SetSelection(m_logic.Selection() < 0 ? wxNOT_FOUND : m_logic.Selection());
    Refresh(false);
}

void CTexPickerWnd::OnMsg1637(const std::string& strName) {
    m_logic.Remove(strName);
    SyncList();
}

void CTexPickerWnd::OnMsg1639() {
    m_logic.Fill();
    SyncList();
}

bool CTexPickerWnd::Show(bool bShow) {
    // The list pointer is null until the constructor has made the control.
    if (m_pList) m_pList->Show(bShow);
    return wxWindow::Show(bShow);
}

void CTexPickerWnd::OnListChange() {
    m_logic.OnSelChange(m_pList->GetSelection());
    Refresh(false);
}

void CTexPickerWnd::OnPress(wxMouseEvent&) { m_logic.OnButtonDown(); }

void CTexPickerWnd::OnPaint() {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(StyleWxColour(StyleColor(SC_DIALOGBK))));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The frame is 101 high: light on the left and top, dark on the right and bottom.
    const int32_t nRight = size.x - 1, nBottom = 100;
    const wxPen& light = StyleHighlightPen();
    const wxPen& dark = StyleShadowPen();
    dc.SetPen(light.IsOk() ? light : *wxWHITE_PEN);
    // wx leaves out a line's end point, so each line starts where the one before ended and the
    // corners get filled.
    dc.DrawLine(0, nBottom, 0, 0);
    dc.DrawLine(0, 0, nRight, 0);
    dc.SetPen(dark.IsOk() ? dark : *wxBLACK_PEN);
    dc.DrawLine(nRight, 0, nRight, nBottom);
    dc.DrawLine(nRight, nBottom, 0, nBottom);

    const std::array<int32_t, 4> pic = TexPickerPictureRect();
    // The array holds edges, not a size: 100 - 1 gives a square of 99 by 99.
    const wxRect rcPicture(pic[0], pic[1], pic[2] - pic[0], pic[3] - pic[1]);
    const DIBHandle& picture = m_logic.Picture();
    if (picture) {
        const uint8_t* pHeader = picture.Lock();
        const wxRect rcSrc(0, 0, pHeader ? DIBWidth(pHeader) : 0, pHeader ? DIBHeight(pHeader) : 0);
        // A result of 0 from DIBPaint puts a black outline where the picture would be.
        if (DIBPaint(dc, rcPicture, picture, rcSrc, nullptr) == 0) {
            dc.SetPen(*wxBLACK_PEN);
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(rcPicture);
        }
        return;
    }
    // Without a picture the square shows the paint colour, red in the lowest byte: 0xFF8000 gives
    // red 0, green 128, blue 255.
    const uint32_t cr = TexPaintColor();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(cr & 0xFF, (cr >> 8) & 0xFF, (cr >> 16) & 0xFF)));
    dc.DrawRectangle(kTexPickerMargin, kTexPickerMargin, 101 - kTexPickerMargin,
                     101 - kTexPickerMargin);
}

// The parent owns the window and destroys it with its other children, so the caller must not
// delete it directly. A null parent gives null.
CTexPickerWnd* CreateTexPicker(wxWindow* pParent, const wxPoint& pt, int32_t nId, uint32_t nFlags,
                               uint32_t, bool bArrowCursor) {
    if (!pParent) return nullptr;
    return new CTexPickerWnd(pParent, pt, nId, nFlags, bArrowCursor);
}

namespace {

// The start-up runs the picker's start where it starts the room dialogs.
[[maybe_unused]] const bool g_bStart =
    (SetTexPickerModule([] { return RegisterTexPicker(); }, [] { UnregisterTexPicker(); }), true);

}  // namespace
