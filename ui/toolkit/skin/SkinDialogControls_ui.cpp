/*
 * Swaps a dialog's native buttons and static texts for skinned ones, lets the skinned buttons
 * answer the dialog keys, and widens rows of them that are too narrow. The swap gathers the
 * controls of the window tree first, then builds a skinned twin for each and carries the old
 * control's state over before destroying it. The key hook looks the button up anew at each key
 * press, so no pointer to a control is kept between events. Row fitting is a separate pass over
 * one parent's direct children and sees skinned buttons only, so in a swapped dialog it belongs
 * after the swap.
 */
#include "ui/toolkit/skin/SkinDialogControls_ui.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <map>
#include <vector>

#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinStatic_ui.h"

namespace {

// The alignment bits a static text keeps.
constexpr long kStaticAlign = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT;

// IsKindOf accepts derived classes too, and wxBitmapButton derives from wxButton, hence the second
// test.
bool IsPlainButton(const wxWindow* p) {
    return p->IsKindOf(wxCLASSINFO(wxButton)) && !p->IsKindOf(wxCLASSINFO(wxBitmapButton));
}

// A matched control is not descended into, so no entry of the list lies inside another and
// destroying one cannot take a later one with it.
void Collect(wxWindow* pParent, std::vector<wxWindow*>& controls) {
    for (wxWindow* pChild : pParent->GetChildren()) {
        if (pChild->IsTopLevel()) continue;
        if (IsPlainButton(pChild) || pChild->IsKindOf(wxCLASSINFO(wxStaticText)))
            controls.push_back(pChild);
        else
            Collect(pChild, controls);
    }
}

// Null for a null window, another kind of control, or a button that is disabled or hidden; the
// callers then try their next candidate or let the key pass.
CSkinButton* SkinButtonOf(wxWindow* p) {
    auto* pButton = wxDynamicCast(p, CSkinButton);
    return pButton && pButton->IsEnabled() && pButton->IsShown() ? pButton : nullptr;
}

// Enter stays with the controls that take it themselves.
bool TakesEnter(const wxWindow* p) {
    // HasFlag is true when any of the given bits is set, so either style is enough.
    return p && p->IsKindOf(wxCLASSINFO(wxTextCtrl)) &&
           p->HasFlag(wxTE_MULTILINE | wxTE_PROCESS_ENTER);
}

void OnSkinDialogCharHook(wxKeyEvent& event) {
    // Skipped up front, so that each early return lets the key go on to its usual handling.
    event.Skip();
    auto* pFocus = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxWindow* pTop = pFocus ? wxGetTopLevelParent(pFocus) : nullptr;
    if (!pTop) return;
    CSkinButton* pButton = nullptr;
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            pButton = SkinButtonOf(pTop->FindWindow(wxID_CANCEL));
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            if (TakesEnter(pFocus)) return;
            pButton = SkinButtonOf(pFocus);
            if (auto* pTlw = wxDynamicCast(pTop, wxTopLevelWindow); !pButton && pTlw)
                pButton = SkinButtonOf(pTlw->GetDefaultItem());
            if (!pButton) pButton = SkinButtonOf(pTop->FindWindow(wxID_OK));
            break;
        default:
            return;
    }
    if (!pButton) return;
    // Only a key that found a usable button is swallowed; otherwise the platform would handle it a
    // second time.
    event.Skip(false);
    pButton->Click();
}

// The gap a widened row keeps between its buttons when they touched or overlapped.
constexpr int kMinButtonGap = 6;
// Pixels kept free at the parent's sides, and also how far a row's middle may lie from the
// parent's to count as centred.
constexpr int kRowMargin = 8;

// Expects at least one button, as front() and back() are read once a button proves too narrow.
// Example: parent 400 wide, two buttons 70 wide at 230 and 310, best width 90. The gap is 10, the
// total 190, and the row spans 230 to 380, so it counts as right-aligned: x = 380 - 190 = 190, and
// the buttons end up at 190 and 290, still ending at 380.
void FitButtonRow(std::vector<CSkinButton*>& row, int nParentWidth) {
    std::sort(row.begin(), row.end(),
              [](CSkinButton* a, CSkinButton* b) { return a->GetPosition().x < b->GetPosition().x; });
    bool bNarrow = false;
    std::vector<wxSize> sizes;
    for (CSkinButton* pButton : row) {
        wxSize size = pButton->GetSize();
        const wxSize best = pButton->GetBestSize();
        bNarrow = bNarrow || best.x > size.x || best.y > size.y;
        // Each side only grows: a button larger than its best size keeps its size.
        sizes.push_back({std::max(size.x, best.x), std::max(size.y, best.y)});
    }
    if (!bNarrow) return;
    int nGap = kMinButtonGap;
    // The widest gap found is used between all buttons. GetRight() is the last pixel inside, hence
    // the - 1 here and the + 1 for nRight below.
    for (size_t i = 1; i < row.size(); ++i)
        nGap = std::max(nGap, row[i]->GetPosition().x - row[i - 1]->GetRect().GetRight() - 1);
    int nTotal = nGap * int(row.size() - 1);
    for (const wxSize& size : sizes) nTotal += size.x;
    const int nLeft = row.front()->GetPosition().x;
    const int nRight = row.back()->GetRect().GetRight() + 1;
    int x = nLeft;
    if (nLeft > nParentWidth * 2 / 5 && nRight > nParentWidth * 3 / 5)
        x = nRight - nTotal;
    else if (std::abs((nLeft + nRight) / 2 - nParentWidth / 2) <= kRowMargin)
        x = (nParentWidth - nTotal) / 2;
    // The left limit is applied last and wins: a row wider than the parent starts at the margin
    // and runs over the right side. A row that began left of the margin may stay there.
    x = std::max(std::min(x, nParentWidth - kRowMargin - nTotal), std::min(kRowMargin, nLeft));
    for (size_t i = 0; i < row.size(); ++i) {
        row[i]->SetSize(x, row[i]->GetPosition().y, sizes[i].x, sizes[i].y);
        x += sizes[i].x + nGap;
    }
}

}  // namespace

void FitSkinButtons(wxWindow* pParent) {
    if (!pParent) return;
    // Keyed by the exact top, so buttons one pixel apart in height form separate rows.
    std::map<int, std::vector<CSkinButton*>> rows;
    for (wxWindow* pChild : pParent->GetChildren())
        if (auto* pButton = wxDynamicCast(pChild, CSkinButton))
            rows[pButton->GetPosition().y].push_back(pButton);
    const int nWidth = pParent->GetClientSize().x;
    for (auto& [y, row] : rows) FitButtonRow(row, nWidth);
}

void ReplaceDialogControl(wxWindow* pOld, wxWindow* pNew) {
    pNew->SetName(pOld->GetName());
    pNew->SetFont(pOld->GetFont());
    pNew->SetSize(pOld->GetRect());
    if (wxString tip = pOld->GetToolTipText(); !tip.empty()) pNew->SetToolTip(tip);
    // IsThisEnabled is the control's own flag; IsEnabled would also be false under a disabled
    // parent and leave the new control disabled once that parent is enabled again.
    pNew->Enable(pOld->IsThisEnabled());
    pNew->Show(pOld->IsShown());
    pNew->MoveAfterInTabOrder(pOld);
    if (wxSizer* pSizer = pOld->GetContainingSizer()) pSizer->Replace(pOld, pNew, true);
    if (auto* pTlw = wxDynamicCast(wxGetTopLevelParent(pOld), wxTopLevelWindow);
        pTlw && pTlw->GetDefaultItem() == pOld)
        pTlw->SetDefaultItem(pNew);
    // Read while pOld still exists; the focus moves only after pOld is gone, and pOld must not be
    // used past Destroy.
    bool bFocus = wxWindow::FindFocus() == pOld;
    pOld->Destroy();
    if (bFocus) pNew->SetFocus();
}

void SkinDialogControls(wxWindow* pDialog) {
    if (!pDialog) return;
    // Collected before the first swap, because creating and destroying controls changes the child
    // lists that Collect walks.
    std::vector<wxWindow*> controls;
    Collect(pDialog, controls);
    for (wxWindow* pOld : controls) {
        wxWindow* pNew = nullptr;
        if (IsPlainButton(pOld))
            pNew = new CSkinButton(pOld->GetParent(), pOld->GetId(), pOld->GetLabel(),
                                   pOld->GetPosition(), pOld->GetSize());
        else
            pNew = new CSkinStatic(pOld->GetParent(), pOld->GetId(), pOld->GetLabel(),
                                   pOld->GetPosition(), pOld->GetSize(),
                                   pOld->GetWindowStyleFlag() & kStaticAlign);
        ReplaceDialogControl(pOld, pNew);
    }
    // Bound once however often the controls are swapped.
    pDialog->Unbind(wxEVT_CHAR_HOOK, &OnSkinDialogCharHook);
    pDialog->Bind(wxEVT_CHAR_HOOK, &OnSkinDialogCharHook);
}
