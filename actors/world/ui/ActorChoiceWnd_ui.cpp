/*
 * Shows the actor choice dialog in a window and lets the dialog's logic paint its preview control.
 * CActorChoiceRunner checks the dialog's type, makes a CActorChoiceWnd over the application's top
 * window and runs it. OnCreated binds the preview's paint event; at each paint a CDCPreviewPainter
 * carries the drawing of PaintPreview from dialog coordinates to the control's own.
 */
#include "actors/world/ui/ActorChoiceWnd_ui.h"

#include <wx/app.h>
#include <wx/dcclient.h>

#include "base/image/Dib_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

CActorChoiceWnd::CActorChoiceWnd(CActorChoiceDlg& dlg, wxWindow* pParent)
    : CModalDlgWnd(dlg, pParent), m_choice(dlg) {}

void CActorChoiceWnd::OnCreated() {
    wxWindow* pPreview = Control(kIdActorPreview);
    if (!pPreview) return;
    pPreview->Bind(wxEVT_PAINT, [this, pPreview](wxPaintEvent&) {
        wxPaintDC dc(pPreview);
        const wxPoint at = pPreview->GetPosition();
        CDCPreviewPainter painter(dc, at.x, at.y);
        m_choice.PaintPreview(painter);
    });
}

void CDCPreviewPainter::Clip(const CRectL& rc) {
    // With the control at (20, 30), a rectangle from (25, 40) to (65, 60) becomes 40 by 20 at (5,
    // 10).
    m_dc.SetClippingRegion(rc.nLeft - m_x, rc.nTop - m_y, rc.nRight - rc.nLeft,
                           rc.nBottom - rc.nTop);
}

void CDCPreviewPainter::Unclip() { m_dc.DestroyClippingRegion(); }

void CDCPreviewPainter::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EPreviewPen pen) {
    const EStyleColor nColor = pen == EPreviewPen::Dark ? SC_DIALOGSHADOW : SC_DIALOGHIGHLIGHT;
    m_dc.SetPen(wxPen(StyleWxColour(StyleColor(nColor))));
    m_dc.DrawLine(x1 - m_x, y1 - m_y, x2 - m_x, y2 - m_y);
    m_dc.SetPen(wxNullPen);
}

void CDCPreviewPainter::Picture(const DIBHandle& hDIB, const CRectL& rc) {
    const uint8_t* pHeader = hDIB.Lock();
    if (!pHeader) return;
    const wxRect rcSrc(0, 0, DIBWidth(pHeader), DIBHeight(pHeader));
    const wxRect rcDst(rc.nLeft - m_x, rc.nTop - m_y, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
    DIBPaint(m_dc, rcDst, hDIB, rcSrc, nullptr);
}

int CActorChoiceRunner::Run(CModalDlg& dlg) {
    auto* pChoice = dynamic_cast<CActorChoiceDlg*>(&dlg);
    // A dialog of another type gets no window and counts as cancelled.
    if (!pChoice) return kDlgCancel;
    CActorChoiceWnd wnd(*pChoice, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    return wnd.Run();
}
