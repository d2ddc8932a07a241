/*
 * Connects stored placements to wxWidgets top-level windows: a window's rectangle and state become
 * a record for saving, and a corrected record is applied on loading. Saving a maximised or
 * minimised window first reads the record already stored, so both directions must use the same
 * name for a window. The remaining functions are small helpers for dialogs, coordinates and the
 * primary display.
 */
#include "base/settings/WndPlacement_ui.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <optional>

namespace {

constexpr uint32_t kShowMinimized = 2;
constexpr uint32_t kShowMaximized = 3;
constexpr uint32_t kShowMinNoActive = 7;
constexpr uint32_t kShowMinimize = 6;

bool IsMinimizeCommand(uint32_t nShowCmd) {
    return nShowCmd == kShowMinimized || nShowCmd == kShowMinimize || nShowCmd == kShowMinNoActive;
}

CRectL RectOf(const wxRect& rc) {
    // The outer edges come from the width and height because wxRect's own right and bottom lie
    // inside: left 10 with width 100 gives 110 here, where GetRight gives 109.
    return {rc.GetLeft(), rc.GetTop(), rc.GetLeft() + rc.GetWidth(), rc.GetTop() + rc.GetHeight()};
}

wxRect WxRectOf(const CRectL& rc) {
    return {rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop};
}

wxRect PrimaryDisplay() {
    // The empty rectangle meets no window corner, so without a display no stored placement is
    // applied.
    if (wxDisplay::GetCount() == 0) return {};
    return wxDisplay(0u).GetGeometry();
}

}  // namespace

CWndPlacement WndPlacementOf(const wxTopLevelWindow& window, std::string_view strName) {
    CWndPlacement placement;
    placement.m_ptMinPosition = {-1, -1};
    placement.m_ptMaxPosition = {-1, -1};
    placement.m_rcNormalPosition = RectOf(window.GetRect());
    if (window.IsIconized()) {
        placement.m_nShowCmd = kShowMinimized;
    } else if (window.IsMaximized()) {
        placement.m_nShowCmd = kShowMaximized;
    }
    // When nothing is stored yet, the window's current rectangle stays in the record, even a
    // maximised one.
    if (placement.m_nShowCmd != kShowNormal) {
        std::optional<CWndPlacement> stored = ReadWndPlacement(strName);
        if (stored) placement.m_rcNormalPosition = stored->m_rcNormalPosition;
    }
    return placement;
}

bool SaveWndPlacement(const wxTopLevelWindow& window, std::string_view strName) {
    return SaveWndPlacement(strName, WndPlacementOf(window, strName));
}

int LoadWndPlacement(wxTopLevelWindow& window, std::string_view strName, bool bShowNormal) {
    std::optional<CWndPlacement> apply;
    int nResult = LoadWndPlacement(strName, bShowNormal, RectOf(PrimaryDisplay()), &apply);
    if (!apply) return nResult;
    // The window returns to its normal state first, so that SetSize sets the normal rectangle; the
    // stored state follows after it.
    if (window.IsMaximized()) window.Maximize(false);
    if (window.IsIconized()) window.Iconize(false);
    window.SetSize(WxRectOf(apply->m_rcNormalPosition));
    if (apply->m_nShowCmd == kShowMaximized)
        window.Maximize(true);
    else if (IsMinimizeCommand(apply->m_nShowCmd))
        window.Iconize(true);
    window.Show(true);
    return nResult;
}

void EnableDlgItem(wxWindow* pDialog, int nId, bool bEnable) {
    if (!pDialog) return;
    // Looks at direct children only, so a control nested in a panel is not found.
    for (wxWindow* pChild : pDialog->GetChildren()) {
        if (pChild->GetId() == nId) {
            pChild->Enable(bEnable);
            return;
        }
    }
}

void RectScreenToClient(const wxWindow& window, const wxRect& rcScreen, wxPoint* pTopLeft,
                        wxPoint* pBottomRight) {
    if (pTopLeft) *pTopLeft = window.ScreenToClient(rcScreen.GetTopLeft());
    if (pBottomRight)
        *pBottomRight = window.ScreenToClient(
            wxPoint(rcScreen.GetLeft() + rcScreen.GetWidth(), rcScreen.GetTop() + rcScreen.GetHeight()));
}

wxSize ScreenSize() { return PrimaryDisplay().GetSize(); }
