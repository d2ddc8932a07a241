#include "ui/toolkit/skin/SkinPaint_ui.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcprint.h>
#include <wx/dcps.h>

#include <string>

#include "base/errors/LogFile.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// DF composes into one shared bitmap; a nested call (a paint caused by painting) would spoil it.
bool g_bInDF = false;

wxRect WxRect(const CRectL& rc) {
    return {int(rc.nLeft), int(rc.nTop), int(rc.nRight - rc.nLeft), int(rc.nBottom - rc.nTop)};
}

}  // namespace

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
    if (rcPart.IsEmpty()) return;
    wxMemoryDC mem;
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
    if (g_bInDF) return;
    g_bInDF = true;
    try {
        const CNcMetrics m = NcMetrics(state.m_nFlags, NcPictureSizesFromStyle());
        DrawSkinBorders(dc, W, H, m, ySplitter);
        CDCSkinPainter painter(dc);
        for (const CSkinPiece& piece : BottomEdgeLayout(W, H, m)) painter.Piece(piece);
        if (W > 0 && m.C > 0) {
            wxBitmap bmp(W, m.C, 24);
            {
                wxMemoryDC mem(bmp);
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
                    wxDCClipper clip(mem, rcText);
                    mem.DrawText(text, rcText.x, rcText.y);
                }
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
        x = dcTarget.DeviceToLogicalX(0);
        y = dcTarget.DeviceToLogicalY(0);
        cx = size.x;
        cy = size.y;
    }
    if (cx <= 0 || cy <= 0) return;
    m_rc = wxRect(x, y, cx, cy);
    m_bitmap.Create(cx, cy, 24);
    m_mem.SelectObject(m_bitmap);
    if (!m_mem.IsOk()) return;
    // The clip box's corner is the bitmap's origin, so callers draw in the target's coordinates.
    m_mem.SetDeviceOrigin(-x, -y);
    // What the caller leaves unpainted goes back as it was.
    m_mem.Blit(x, y, cx, cy, &dcTarget, x, y);
    m_bMemDC = true;
}

CMemDC::~CMemDC() {
    if (!m_bMemDC) return;
    m_dcTarget.Blit(m_rc.x, m_rc.y, m_rc.width, m_rc.height, &m_mem, m_rc.x, m_rc.y);
    m_mem.SelectObject(wxNullBitmap);
}
