/*
 * Paints skin pictures and the window frame onto device contexts. DF takes metrics for the
 * window's flags, then either hands everything to PlainDF or asks the layout functions for lists
 * of pieces, which CDCSkinPainter::Piece blits one by one. The caption is built in a bitmap of its
 * own and copied last, while borders and bottom edge go straight to the target. NcP runs the same
 * path outside a paint event. CMemDC stands apart: it buffers a caller's drawing between its
 * constructor and destructor.
 */
#include "ui/toolkit/skin/SkinPaint_ui.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcprint.h>
#include <wx/dcps.h>
#include <wx/settings.h>

#include <string>

#include "base/errors/LogFile.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// DF composes into one shared bitmap; a nested call (a paint caused by painting) would spoil it.
bool g_bInDF = false;

// CRectL stores edges and wxRect a size, so left 10 and right 30 give a width of 20. Swapped edges
// give a negative size, which IsEmpty reports as empty.
wxRect WxRect(const CRectL& rc) {
    return {int(rc.nLeft), int(rc.nTop), int(rc.nRight - rc.nLeft), int(rc.nBottom - rc.nTop)};
}

// The transparent pen keeps an outline from being drawn, so just the brush colours the rectangle.
void FillSolid(wxDC& dc, const wxRect& rc, const wxColour& colour) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(rc);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

// A caption button of the plain look: a raised box with its glyph.
void PlainNcButton(wxDC& dc, const wxRect& rc, ENcHit nWhich, const wxColour& glyph) {
    if (rc.IsEmpty()) return;
    FillSolid(dc, rc, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    FillSolid(dc, wxRect(rc.x, rc.y, rc.width, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    FillSolid(dc, wxRect(rc.x, rc.y, 1, rc.height), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    FillSolid(dc, wxRect(rc.x, rc.GetBottom(), rc.width, 1), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    FillSolid(dc, wxRect(rc.GetRight(), rc.y, 1, rc.height), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    // The inset comes from the width alone and applies to all four sides: a button 20 wide gives
    // 20 / 4 + 1 = 6, which leaves a glyph box 8 wide.
    const wxRect g = wxRect(rc).Deflate(rc.width / 4 + 1);
    dc.SetPen(wxPen(glyph, 2));
    switch (nWhich) {
        case kHitClose:
            // GetRight and GetBottom name the last pixel inside, and a line leaves out its end
            // point, so the ends are moved by 1. For a box covering 0 to 7 the strokes run
            // (0,0)-(8,8) and (0,8)-(8,0).
            dc.DrawLine(g.GetTopLeft(), g.GetBottomRight() + wxPoint(1, 1));
            dc.DrawLine(g.GetBottomLeft() + wxPoint(0, 1), g.GetTopRight() + wxPoint(1, 0));
            break;
        case kHitMinButton: dc.DrawLine(g.x, g.GetBottom(), g.GetRight() + 1, g.GetBottom()); break;
        default:
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(g);
            break;
    }
    dc.SetPen(wxNullPen);
    dc.SetBrush(wxNullBrush);
}

// The non-client area while the style gives no caption pictures: the desktop's selection
// colours for the caption, its button colours for the frame, so a dialog keeps a caption, a
// border and a close button.
void PlainDF(wxDC& dc, int32_t W, int32_t H, const NcSkinState& state,
             std::string_view strWindowText, const CNcMetrics& m) {
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour caption = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour captionText = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Order matters: the one-pixel frame lines come last because they lie over the face and
    // caption fills. The area between the strips is not touched.
    FillSolid(dc, wxRect(0, m.C, m.B, H - m.C), face);
    FillSolid(dc, wxRect(W - m.B, m.C, m.B, H - m.C), face);
    FillSolid(dc, wxRect(0, H - m.S, W, m.S), face);
    FillSolid(dc, wxRect(0, 0, W, m.C), caption);
    FillSolid(dc, wxRect(0, 0, W, 1), frame);
    FillSolid(dc, wxRect(0, 0, 1, H), frame);
    FillSolid(dc, wxRect(0, H - 1, W, 1), frame);
    FillSolid(dc, wxRect(W - 1, 0, 1, H), frame);

    const CNcButtonRects buttons = NcButtonRects(m, {0, 0, W, H});
    // The text ends 4 pixels before the close button. With that button at 200 the limit is 196,
    // and starting from x = 8 leaves 188 pixels; a limit at or below 8 draws no text.
    const int32_t nTextRight = buttons.rcClose.nLeft - 4;
    const wxFont& styleFont = StyleWxFont(SF_CAPTION);
    // Without a valid caption font in the style, the system's GUI font is used and made bold.
    wxFont font = styleFont.IsOk() ? styleFont : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!styleFont.IsOk()) font.MakeBold();
    dc.SetFont(font);
    dc.SetTextForeground(captionText);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const int32_t x = 8;
    if (nTextRight > x) {
        // From8BitData turns each byte into one character, so no byte sequence can fail to
        // convert. The font must already be set on dc, because Ellipsize measures with it.
        wxString text = wxString::From8BitData(CaptionText(state, strWindowText).c_str());
        text = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, nTextRight - x,
                                    wxELLIPSIZE_FLAGS_NONE);
        // An empty string is measured as "A" to get a usable line height. The text is centred
        // vertically: a caption 24 high and text 16 high give y = 4.
        const int cy = dc.GetTextExtent(text.empty() ? wxString("A") : text).y;
        wxDCClipper clip(dc, wxRect(x, 0, nTextRight - x, m.C));
        dc.DrawText(text, x, (m.C - cy) / 2);
    }
    PlainNcButton(dc, WxRect(buttons.rcClose), kHitClose, *wxBLACK);
    if (!(state.m_nFlags & kNcNoMinMax)) {
        PlainNcButton(dc, WxRect(buttons.rcMin), kHitMinButton, *wxBLACK);
        PlainNcButton(dc, WxRect(buttons.rcMax), kHitMaxButton, *wxBLACK);
    }
}

}  // namespace

// Equal source and target sizes take the direct path through CDCPictureSurface; others are
// stretched from the picture's bitmap. Empty rectangles and invalid bitmaps draw nothing.
void CDCSkinPainter::Piece(const CSkinPiece& piece) {
    const CStyleSubPicture& pic = StylePicture(piece.nPicture);
    wxRect rcSrc = WxRect(piece.rcSrc), rcDst = WxRect(piece.rcDst);
    if (rcSrc.IsEmpty() || rcDst.IsEmpty()) return;
    if (rcSrc.GetSize() == rcDst.GetSize()) {
        CDCPictureSurface(m_dc).DrawPicture(rcDst.x, rcDst.y, rcDst.width, rcDst.height,
                                            pic.m_pDIB, rcSrc.x, rcSrc.y, piece.bTransparent);
        return;
    }
    const wxBitmap& bmp = PictureBitmap(pic.m_pDIB, piece.bTransparent);
    if (!bmp.IsOk()) return;
    // A stretched source never reaches past the picture.
    wxRect rcPart = rcSrc.Intersect(wxRect(0, 0, bmp.GetWidth(), bmp.GetHeight()));
    // Just the source is cut, the target keeps its size: if 6 of 10 source columns lie inside the
    // picture, those 6 are stretched over the full target width.
    if (rcPart.IsEmpty()) return;
    wxMemoryDC mem;
    // The bitmap is only read here, and selecting it as a source avoids the private copy that
    // SelectObject may make.
    mem.SelectObjectAsSource(bmp);
    m_dc.StretchBlit(rcDst.x, rcDst.y, rcDst.width, rcDst.height, &mem, rcPart.x, rcPart.y,
                     rcPart.width, rcPart.height, wxCOPY, piece.bTransparent);
}

void DrawSkinBorders(wxDC& dc, int32_t W, int32_t H, const CNcMetrics& m,
                     std::optional<int32_t> ySplitter) {
    CDCSkinPainter painter(dc);
    for (const CSkinPiece& piece : BorderLayout(W, H, m, ySplitter)) painter.Piece(piece);
}

void DF(wxDC& dc, int32_t W, int32_t H, const NcSkinState& state, std::string_view strWindowText,
        std::optional<int32_t> ySplitter) {
    // The nested call is dropped, not queued, so its caller gets no painting from it.
    if (g_bInDF) return;
    g_bInDF = true;
    // g_bInDF must be false again on every way out, or all later calls would return at once. The
    // catch-all lets a failure reach the reset at the end.
    try {
        const CNcMetrics m = NcMetrics(state.m_nFlags, NcPictureSizesFromStyle());
        if (PlainNcLook()) {
            PlainDF(dc, W, H, state, strWindowText, m);
            // This return skips the reset at the end of the function, so the flag is cleared here.
            g_bInDF = false;
            return;
        }
        DrawSkinBorders(dc, W, H, m, ySplitter);
        CDCSkinPainter painter(dc);
        for (const CSkinPiece& piece : BottomEdgeLayout(W, H, m)) painter.Piece(piece);
        // A bitmap needs a positive size, so an empty caption is left out.
        if (W > 0 && m.C > 0) {
            wxBitmap bmp(W, m.C, 24);
            {
                // The inner block ends the memory context, and so deselects the bitmap, before
                // DrawBitmap uses it.
                wxMemoryDC mem(bmp);
                // A new bitmap has undefined pixels; clearing makes any gap between the pieces
                // black.
                mem.SetBackground(*wxBLACK_BRUSH);
                mem.Clear();
                CDCSkinPainter capPainter(mem);
                CCaptionLayout layout = CaptionLayout(W, m, state.m_pOwner != nullptr);
                for (const CSkinPiece& piece : layout.pieces) capPainter.Piece(piece);
                const wxFont& font = StyleWxFont(SF_CAPTION);
                if (font.IsOk()) mem.SetFont(font);
                mem.SetTextForeground(StyleWxColour(StyleColor(SC_CAPTIONTEXT)));
                mem.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                wxRect rcText = WxRect(layout.rcText);
                if (rcText.width > 0 && rcText.height > 0) {
                    wxString text = wxString::From8BitData(
                        CaptionText(state, strWindowText).c_str());
                    text = wxControl::Ellipsize(text, mem, wxELLIPSIZE_END, rcText.width,
                                                wxELLIPSIZE_FLAGS_NONE);
                    // The clip ends with this block, so the menu bar below is not confined to the
                    // text rectangle.
                    wxDCClipper clip(mem, rcText);
                    mem.DrawText(text, rcText.x, rcText.y);
                }
                // The menu bar goes into the same bitmap, over the caption pieces. The bitmap is
                // copied to (0, 0), so its coordinates are also those of the window.
                if (layout.rcMenuBar && state.m_pOwner)
                    state.m_pOwner->DrawMenuBar(capPainter, *layout.rcMenuBar);
            }
            dc.DrawBitmap(bmp, 0, 0);
        }
    } catch (...) {
        DebugLogText("C DF\n");
    }
    g_bInDF = false;
}

void NcP(wxWindow* pWnd, const NcSkinState& state, std::string_view strWindowText) {
    if (!pWnd) return;
    try {
        wxClientDC dc(pWnd);
        wxSize size = pWnd->GetClientSize();
        DF(dc, size.x, size.y, state, strWindowText);
    } catch (...) {
        DebugLogText("C NcP\n");
    }
}

// m_bMemDC stays false for a printing target, an empty area or a memory context that is not valid;
// DC() then returns the target and the destructor copies nothing.
CMemDC::CMemDC(wxDC& dcTarget) : m_dcTarget(dcTarget) {
    bool bPrinting = wxDynamicCast(&dcTarget, wxPrinterDC) != nullptr;
#if wxUSE_POSTSCRIPT
    bPrinting = bPrinting || wxDynamicCast(&dcTarget, wxPostScriptDC) != nullptr;
#endif
    if (bPrinting) return;
    wxCoord x = 0, y = 0, cx = 0, cy = 0;
    dcTarget.GetClippingBox(&x, &y, &cx, &cy);
    if (cx <= 0 || cy <= 0) {
        wxSize size = dcTarget.GetSize();
        // The target may have a shifted origin, so the device corner is converted to logical
        // coordinates.
        x = dcTarget.DeviceToLogicalX(0);
        y = dcTarget.DeviceToLogicalY(0);
        cx = size.x;
        cy = size.y;
    }
    if (cx <= 0 || cy <= 0) return;
    // Kept in the target's logical coordinates for the copy back. With a corner at (30, 40), the
    // origin shift below maps that point to pixel (0, 0) of the bitmap.
    m_rc = wxRect(x, y, cx, cy);
    m_bitmap.Create(cx, cy, 24);
    m_mem.SelectObject(m_bitmap);
    if (!m_mem.IsOk()) return;
    // The clip box's corner is the bitmap's origin, so callers draw in the target's coordinates.
    m_mem.SetDeviceOrigin(-x, -y);
    // What the caller leaves unpainted goes back as it was.
    m_mem.Blit(x, y, cx, cy, &dcTarget, x, y);
    // Set last, when bitmap, origin and initial content are ready.
    m_bMemDC = true;
}

// The drawing reaches the target only here, so the target must outlive this object.
CMemDC::~CMemDC() {
    if (!m_bMemDC) return;
    m_dcTarget.Blit(m_rc.x, m_rc.y, m_rc.width, m_rc.height, &m_mem, m_rc.x, m_rc.y);
    // Members are destroyed in reverse order, m_bitmap before m_mem, so the bitmap is deselected
    // first.
    m_mem.SelectObject(wxNullBitmap);
}
