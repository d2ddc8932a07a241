/*
 * Finds where a dialog's tile pattern starts and paints the matching part under a control.
 * DialogTileOffset adds up window positions as far as the origin window, PaintDialogBackground
 * negates that sum, and PaintStyleBackgroundAt lays tiles on the resulting grid or fills with one
 * colour.
 */
#include "ui/toolkit/style/DialogBackground_ui.h"

#include <wx/toplevel.h>

#include <set>

#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr int32_t kDialogTile = 16;

std::set<const wxWindow*>& Marks() {
    static std::set<const wxWindow*> marks;
    return marks;
}

// The first tile position at or before nFrom on a grid through nOrigin.
int TileStart(int nFrom, int nOrigin, int nStep) {
    // The remainder of a negative number is negative, hence the correction: from 5, origin 8 and
    // step 10 give -3, then 7, and the start is -2. nStep must be positive.
    int nOff = (nFrom - nOrigin) % nStep;
    if (nOff < 0) nOff += nStep;
    return nFrom - nOff;
}

}  // namespace

void MarkDialogTileOrigin(wxWindow* pWnd) {
    // insert reports false for a window already marked, so the destroy handler is bound once.
    if (!pWnd || !Marks().insert(pWnd).second) return;
    pWnd->Bind(wxEVT_DESTROY, [](wxWindowDestroyEvent& event) {
        // Destroy events also travel up from child windows, so the event's own window is erased,
        // not pWnd.
        Marks().erase(event.GetWindow());
        event.Skip();
    });
}

wxWindow* DialogTileOrigin(wxWindow* pWnd) {
    for (wxWindow* p = pWnd; p; p = p->GetParent())
        if (Marks().count(p) || p->IsTopLevel()) return p;
    return pWnd;
}

wxPoint DialogTileOffset(wxWindow* pWnd) {
    wxPoint pt;
    wxWindow* pOrigin = DialogTileOrigin(pWnd);
    for (wxWindow* p = pWnd; p && p != pOrigin; p = p->GetParent())
        pt +=
            p->GetPosition() + (p->GetParent() ? p->GetParent()->GetClientAreaOrigin() : wxPoint());
    return pt;
}

void PaintDialogBackgroundAt(wxDC& dc, const wxRect& rc, wxPoint ptOrigin) {
    PaintStyleBackgroundAt(dc, rc, ptOrigin, StyleSwitch(SS_TILEDIALOGS), SC_DIALOGBK);
}

void PaintStyleBackgroundAt(wxDC& dc, const wxRect& rc, wxPoint ptOrigin, bool bTile,
                            EStyleColor nFill) {
    if (rc.IsEmpty()) return;
    const CStyleSubPicture& tile = StylePicture(kDialogTile);
    const int cx = tile.m_nWidth, cy = tile.m_nHeight;
    if (!bTile || cx < 1 || cy < 1 || !PictureBitmap(tile.m_pDIB, false).IsOk()) {
        wxColour colour = StyleWxColour(StyleColor(nFill));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour));
        dc.DrawRectangle(rc);
        return;
    }
    // Tiles may start before rc and run past it; the clip cuts off the excess.
    wxDCClipper clip(dc, rc);
    CDCPictureSurface surface(dc);
    for (int y = TileStart(rc.GetTop(), ptOrigin.y, cy); y <= rc.GetBottom(); y += cy)
        for (int x = TileStart(rc.GetLeft(), ptOrigin.x, cx); x <= rc.GetRight(); x += cx)
            surface.DrawPicture(x, y, cx, cy, tile.m_pDIB, 0, 0, false);
}

void PaintDialogBackground(wxDC& dc, wxWindow* pWnd, const wxRect& rc) {
    // A control at (15, 50) from the origin sees the tile start at (-15, -50) in its own
    // coordinates.
    wxPoint ptOffset = DialogTileOffset(pWnd);
    PaintDialogBackgroundAt(dc, rc, wxPoint(-ptOffset.x, -ptOffset.y));
}
