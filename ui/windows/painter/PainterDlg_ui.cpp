/*
 * Shows the painter as a single modeless window and turns its mouse events into clicks on the
 * strip and grid or into a drag to the 3-D view. OnInitDialog swaps template placeholders for
 * painted areas and the texture picker. A picker notice sets the shared texture and may start a
 * drag, during which the client window holds the mouse; the release reaches OnClientUp, and DropAt
 * converts the point and calls PainterDrop. g_pPainter names the open window, and the openers
 * other code uses are registered during static initialisation.
 */
#include "ui/windows/painter/PainterDlg_ui.h"

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/slider.h>

#include <utility>

#include "app/StartValues.h"
#include "app/frame/MainFrame_ui.h"
#include "app/view/TessarandView_ui.h"
#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/RuntimeThread.h"
#include "ui/toolkit/controls/LinkStatic_ui.h"
#include "ui/toolkit/cursors/Cursors_ui.h"
#include "ui/toolkit/cursors/StockCursors.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/texpicker/TexPicker_ui.h"

namespace {

CPainterDlg* g_pPainter = nullptr;
PainterFileChooser g_fnChooseFile;
constexpr const char* kDragCursor = "283";
constexpr const char* kLinkCursor = "493";

// A painted area in the place of a template control: its events go to the painter in the
// painter's client coordinates.
class CPainterArea : public wxWindow {
public:
    // The area keeps a reference to the dialog in its handler, so the dialog must outlive it; as a
    // child of the dialog's client window it goes when the dialog does.
    CPainterArea(CPainterDlg& dlg, wxWindow* pParent, const wxRect& rc,
                 std::function<void(wxDC&)> fnPaint)
        : wxWindow(pParent, wxID_ANY, rc.GetPosition(), rc.GetSize(), wxBORDER_NONE),
          m_fnPaint(std::move(fnPaint)) {
        // With this style the background is not erased before painting, so the paint function has
        // to cover the whole area. Both painters begin with a filled rectangle of the area's full
        // size.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            // The painter draws in its own coordinates.
            dc.SetDeviceOrigin(-GetPosition().x, -GetPosition().y);
            m_fnPaint(dc);
        });
        // The event's point is relative to the area, so adding the area's position gives the
        // client point that m_strip and m_grid are measured in.
        Bind(wxEVT_LEFT_UP, [this, &dlg](wxMouseEvent& e) { dlg.OnClientUp(e.GetPosition() + GetPosition()); });
    }

private:
    std::function<void(wxDC&)> m_fnPaint;
};

// Takes only the position from the placeholder and the size from the caller. The placeholder is
// hidden so that it does not show beside its replacement; without one the area lands at (0, 0).
wxRect PlaceOf(wxWindow* pDlg, int nId, int w, int h) {
    wxWindow* pPlace = pDlg->FindWindow(nId);
    if (!pPlace) return wxRect(0, 0, w, h);
    const wxPoint pt = pPlace->GetPosition();
    pPlace->Hide();
    return wxRect(pt.x, pt.y, w, h);
}

wxCursor PackCursor(const char* pszName) {
    std::shared_ptr<wxCursor> p =
        platform::HandleTable().Get<wxCursor>(LoadNamedCursorHandle(pszName), kCursorHandleClass);
    return p ? *p : wxCursor(wxCURSOR_ARROW);
}

// The platform's file-open dialog in the folder (a program path), filtered by string 1143 with
// "JPG" as the default extension: the chosen file's program path, none after Cancel.
std::optional<std::string> ChoosePictureFile(const std::string& strFolder) {
    // The pack's filter ends in "||" as the class library takes it.
    std::string strFilter = platform::ResourceString(kPainterImportFilter).value_or("*.jpg|*.jpg");
    while (strFilter.ends_with('|')) strFilter.pop_back();
    wxFileDialog dlg(g_pPainter, wxFileSelectorPromptStr,
                     wxString::FromUTF8(platform::HostPath(strFolder).string()), wxString(),
                     wxString::FromUTF8(platform::AnsiToUtf8(strFilter)),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    std::string strPath = dlg.GetPath().utf8_string();
    // A name without an extension moves to its ".JPG" neighbour if there is one: "wall" becomes
    // "wall.JPG" when that file exists, and stays "wall" otherwise.
    if (wxFileName(dlg.GetPath()).GetExt().empty() && wxFileName::FileExists(dlg.GetPath() + ".JPG"))
        strPath += ".JPG";
    return platform::Utf8ToAnsi(strPath);
}

}  // namespace

PainterFileChooser SetPainterFileChooser(PainterFileChooser fnChoose) {
    return std::exchange(g_fnChooseFile, std::move(fnChoose));
}

CPainterDlg* ThePainter() { return g_pPainter; }

CPainterDlg::CPainterDlg(wxWindow* pParent) : CveltoDialog(kDlgPainter, pParent) {
    PainterShared().m_bShorten = 1;
    Bind(EVT_TEXPICKER_NOTICE, [this](CTexPickerEvent& e) { OnPickerNotice(e.Notice()); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ChooseColour(); }, kPainterColour);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ImportPicture(); }, kPainterImport);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The flag is flipped, not read from the box. The two agree because OnInitDialog sets the
        // box from the flag, and SetValue sends no event that would flip it again.
        PainterShared().m_bTiled = !PainterShared().m_bTiled;
        // Tiling greys the strip, so it has to be drawn anew.
        if (m_pStripWnd) m_pStripWnd->Refresh(false);
    }, kPainterTiled);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
}

CPainterDlg::~CPainterDlg() {
    // The pointer may already name a newer painter, because the registered closer clears it before
    // the deferred destruction. Only this window's own entry is removed.
    if (g_pPainter == this) g_pPainter = nullptr;
}

bool CPainterDlg::OnInitDialog() {
    CveltoDialog::OnInitDialog();
    // A repeated call stops here once the picker exists, so the areas, the picker and the client
    // bindings are not made twice.
    if (m_pPicker) return true;
    SetTitle(wxString::FromUTF8(platform::AnsiToUtf8(platform::ResourceString(kPainterCaption).value_or(""))));
    m_logic.m_nLayer = 0;
    if (auto* pTiled = dynamic_cast<wxCheckBox*>(FindWindow(kPainterTiled)))
        pTiled->SetValue(PainterShared().m_bTiled);
    m_pStatus = SubclassLinkStatic(Client(), kPainterStatus);
    WriteStatus();

    const wxRect rcStrip = PlaceOf(this, kPainterStripPlace, kPainterStripWidth, kPainterStripHeight);
    const wxRect rcGrid = PlaceOf(this, kPainterGridPlace, kPainterGridWidth, kPainterGridHeight);
    // These keep the inner rectangles for hit tests and drawing. Inflate on the constant
    // rectangles returns a copy, so the frame pixel belongs to the area windows alone.
    m_strip = {rcStrip.x, rcStrip.y, rcStrip.width, rcStrip.height};
    m_grid = {rcGrid.x, rcGrid.y, rcGrid.width, rcGrid.height};
    for (int i = 0; i < 4; ++i) {
        m_fonts[size_t(i)] = wxFont(wxFontInfo(20).FaceName("Times New Roman").Bold().AntiAliased());
    }
    {
        wxClientDC dc(Client());
        // The four fonts are alike, so one measurement serves every glyph. It is taken before the
        // areas exist, as PaintStrip needs the height.
        dc.SetFont(m_fonts[0]);
        m_nGlyphHeight = dc.GetTextExtent("A").y;
    }
    // The areas are one pixel larger all round for their black frames.
    m_pStripWnd = new CPainterArea(*this, Client(), rcStrip.Inflate(1, 1),
                                   [this](wxDC& dc) { PaintStrip(dc); });
    m_pGridWnd = new CPainterArea(*this, Client(), rcGrid.Inflate(1, 1),
                                  [this](wxDC& dc) { PaintGrid(dc); });

    wxWindow* pPlace = FindWindow(kPainterPickerPlace);
    const wxPoint ptPicker = pPlace ? pPlace->GetPosition() : wxPoint(0, 0);
    if (pPlace) pPlace->Hide();
    m_pPicker = CreateTexPicker(Client(), ptPicker, kPainterPicker, 0, 0, false);
    if (m_pPicker) m_pPicker->OnMsg1636(std::string("Texture"));
    // Layers 0 to 3 are what the two layer bits of the material's flags can hold.
    if (auto* pLayer = dynamic_cast<wxSlider*>(FindWindow(kPainterLayer))) pLayer->SetRange(0, 3);
    Client()->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { OnClientUp(e.GetPosition()); });
    Client()->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        OnMove(e.GetPosition());
        e.Skip();
    });
    // When the system takes the mouse away the drag ends without a drop. wxWidgets also requires a
    // window that captures the mouse to handle this event.
    Client()->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_logic.m_bDragging = false;
    });
    // Called last, so a script routine of this name runs when the painter's controls have been set
    // up; a zero atom skips it.
    if (const uint32_t nAtom = EventRoutineAtom("__PainterActivated")) {
        CPoly result;
        SimCallFunction(nAtom, result, 0, nullptr, CurrentRuntimeThread());
    }
    return true;
}

void CPainterDlg::WriteStatus() {
    if (!m_pStatus) return;
    const std::string strText = PainterStatusText(PainterShared().m_strTexture, TexPaintColor());
    m_pStatus->SetLabel(wxString::FromUTF8(platform::AnsiToUtf8(strText)));
    Refresh();
    // Paints at once instead of waiting for the event loop.
    Update();
}

void CPainterDlg::OnPickerNotice(const CTexPickerNotice& notice) {
    // No name in the notice means an empty texture, which makes PainterDrop use the colour. The
    // tiled box and the strip then have nothing to act on, hence the disabling and the redraw
    // below.
    PainterShared().m_strTexture = notice.m_name.value_or("");
    WriteStatus();
    if (wxWindow* pTiled = FindWindow(kPainterTiled)) pTiled->Enable(!PainterShared().m_strTexture.empty());
    if (m_pStripWnd) m_pStripWnd->Refresh(false);
    // Only flag 1 starts a drag; other notices just change the selection.
    if (notice.m_nFlag != 1) return;
    m_logic.m_bDragging = true;
    // The capture brings the release to the client window even when the pointer is over the 3-D
    // view. DropAt releases once, so the mouse is captured only once.
    if (!Client()->HasCapture()) Client()->CaptureMouse();
    Client()->SetCursor(PackCursor(kDragCursor));
}

// The texture name must be cleared along with setting the colour, because a drop uses the colour
// only when that name is empty. Cancel leaves both unchanged.
void CPainterDlg::ChooseColour() {
    const std::optional<uint32_t> colour = ToolkitPort()->ColorDlg();
    if (!colour) return;
    SetTexPaintColor(*colour);
    PainterShared().m_strTexture.clear();
    WriteStatus();
    if (m_pPicker) {
        m_pPicker->OnMsg1636(std::nullopt);
        m_pPicker->Refresh();
    }
}

void CPainterDlg::ImportPicture() {
    const std::optional<std::string> name =
        PainterImport(g_fnChooseFile ? g_fnChooseFile : PainterFileChooser(&ChoosePictureFile));
    // A failed import leaves the picker as it was.
    if (!name || !m_pPicker) return;
    // The picker is refilled first, so that the new picture is among its entries when it is asked
    // to show it.
    m_pPicker->OnMsg1639();
    m_pPicker->OnMsg1636(*name);
}

void CPainterDlg::OnMove(const wxPoint& pt) {
    try {
        // During a drag the drag cursor stays, whatever lies under the pointer.
        if (m_logic.m_bDragging) return;
        const bool bOver = (!PainterShared().m_bTiled && m_strip.Contains(pt.x, pt.y)) ||
                           m_grid.Contains(pt.x, pt.y);
        Client()->SetCursor(bOver ? PackCursor(kLinkCursor) : wxCursor(wxCURSOR_ARROW));
    } catch (const std::exception&) {
        // An exception is logged and dropped here, so it does not leave the event handler on a
        // mere mouse move.
        DebugLogText("C Ptr::MM\n");
    }
}

void CPainterDlg::OnClientUp(const wxPoint& pt) {
    // A release that ends a drag is a drop and never a click, even when it falls on the strip or
    // the grid.
    if (m_logic.m_bDragging) {
        DropAt(Client()->ClientToScreen(pt));
        return;
    }
    switch (m_logic.Click(pt.x, pt.y, m_strip, m_grid)) {
        case CPainterLogic::EClick::Strip: m_pStripWnd->Refresh(false); break;
        case CPainterLogic::EClick::Grid: m_pGridWnd->Refresh(false); break;
        case CPainterLogic::EClick::None: return;
    }
    Client()->SetCursor(PackCursor(kLinkCursor));
}

EPainterDrop CPainterDlg::DropAt(const wxPoint& ptScreen) {
    // The drag ends and the mouse is released before anything else, so no later return or message
    // finds the painter still holding the pointer.
    m_logic.m_bDragging = false;
    if (Client()->HasCapture()) Client()->ReleaseMouse();
    Client()->SetCursor(wxCursor(wxCURSOR_ARROW));
    // The slider has no handler of its own; its value enters the logic here, at the moment of the
    // drop.
    if (auto* pLayer = dynamic_cast<wxSlider*>(FindWindow(kPainterLayer)))
        m_logic.m_nLayer = pLayer->GetValue();
    CMainFrameWnd* pFrame = CMainFrameWnd::Get();
    CTessarandViewWnd* pViewWnd = pFrame ? pFrame->ViewWnd() : nullptr;
    wxWindow* pView = pViewWnd;
    wxWindow* pUnder = wxFindWindowAtPoint(ptScreen);
    // The topmost window at the point must be the view itself. A drop on the painter, or on
    // another window covering the view, counts as outside.
    const bool bOverView = pView && pUnder == pView;
    // Without a view the point stays in screen coordinates, which does no harm because bOverView
    // is then false and PainterDrop returns before using it.
    wxPoint pt = pView ? pView->ScreenToClient(ptScreen) : ptScreen;
    // The scene picks in the frame's pixels; the view draws the frame from its image origin on
    // (centred in a larger window, scrolled in a smaller one).
    if (pViewWnd) {
        // With the image origin at (40, 30), the view point (100, 80) picks at (60, 50).
        const CUIPoint origin = pViewWnd->View().ImageOrigin();
        pt -= wxPoint(origin.x, origin.y);
    }
    return PainterDrop(m_logic, bOverView, pt.x, pt.y);
}

void CPainterDlg::PaintStrip(wxDC& dc) {
    const CPainterRect& s = m_strip;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(s.x - 1, s.y - 1, s.w + 2, s.h + 2);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(s.x, s.y, s.w, s.h);
    // The same condition under which CPainterLogic::Click ignores the strip, so grey glyphs
    // without a selection box mean that clicks there do nothing.
    const bool bGrey = PainterShared().m_bTiled || PainterShared().m_strTexture.empty();
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(bGrey ? wxColour(0xC0, 0xC0, 0xC0) : *wxBLACK);
    const auto at = PainterGlyphOrigins(s, m_nGlyphHeight);
    for (int i = 0; i < 4; ++i) {
        dc.SetFont(m_fonts[size_t(i)]);
        dc.DrawRotatedText("A", at[size_t(i)][0], at[size_t(i)][1], 90.0 * i);
    }
    if (bGrey) return;
    const wxPen& sel = StyleStandardPen();
    dc.SetPen(sel.IsOk() ? sel : *wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    const int32_t w = s.w / 4;
    // The remainder sends a rotation of 360 to the first slot, matching the flags, where 360
    // counts as 0. Rotation 180 in a strip of 102 puts the box 50 pixels from the left.
    dc.DrawRectangle(s.x + (m_logic.m_nRotation / 90 % 4) * w, s.y, w, s.h - 1);
}

void CPainterDlg::PaintGrid(wxDC& dc) {
    const CPainterRect& g = m_grid;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(g.x - 1, g.y - 1, g.w + 2, g.h + 2);
    const int32_t cx = g.w / 3, cy = g.h / 3;
    for (int32_t nCell = 0; nCell < 9; ++nCell) {
        // White marks a set bit. Cells run row by row, as in PainterCellAt: bit 5 is column 2, row
        // 1, drawn at offset (68, 19) for cells of 34 by 19.
        dc.SetBrush((m_logic.m_nMask >> nCell) & 1 ? *wxWHITE_BRUSH : *wxBLACK_BRUSH);
        dc.DrawRectangle(g.x + (nCell % 3) * cx, g.y + (nCell / 3) * cy, cx, cy);
    }
    const wxPen& grid = StyleDialogPen();
    dc.SetPen(grid.IsOk() ? grid : *wxLIGHT_GREY_PEN);
    // The two inner lines each way come after the cells, which would otherwise cover them.
    for (int i = 1; i < 3; ++i) {
        dc.DrawLine(g.x + i * cx, g.y, g.x + i * cx, g.y + g.h);
        dc.DrawLine(g.x, g.y + i * cy, g.x + g.w, g.y + i * cy);
    }
}

CPainterDlg* OpenPainterDlg() {
    if (g_pPainter) return g_pPainter;
    wxWindow* pParent = CMainFrameWnd::Get();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    auto* pDlg = new CPainterDlg(pParent);
    // The pointer is set only after Create succeeds, so a window that failed is destroyed without
    // ever being returned as the painter.
    if (!pDlg->Create()) {
        pDlg->Destroy();
        return nullptr;
    }
    g_pPainter = pDlg;
    pDlg->Show();
    return pDlg;
}

namespace {

// The comma expression stores the three openers while statics are initialised, and the constant
// only gives that assignment a place to run.
[[maybe_unused]] const bool g_bRegistered = (
    PainterWindowCalls() = {[] { return g_pPainter != nullptr; },
                            [](bool bOpen) {
                                if (bOpen) {
                                    OpenPainterDlg();
                                } else if (g_pPainter) {
                                    // Destroying a top-level window is deferred, so the pointer is
                                    // cleared first; an open request arriving before then makes a
                                    // new painter instead of getting the dying one.
                                    CPainterDlg* p = std::exchange(g_pPainter, nullptr);
                                    p->Destroy();
                                }
                            },
                            [] {
                                if (!g_pPainter) return;
                                if (g_pPainter->IsIconized()) g_pPainter->Iconize(false);
                                g_pPainter->Raise();
                                g_pPainter->SetFocus();
                            }},
    true);

}  // namespace
