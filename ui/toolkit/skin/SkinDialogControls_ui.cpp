#include "ui/toolkit/skin/SkinDialogControls_ui.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <vector>

#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinStatic_ui.h"

namespace {

// The alignment bits a static text keeps.
constexpr long kStaticAlign = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_RIGHT;

bool IsPlainButton(const wxWindow* p) {
    return p->IsKindOf(wxCLASSINFO(wxButton)) && !p->IsKindOf(wxCLASSINFO(wxBitmapButton));
}

void Collect(wxWindow* pParent, std::vector<wxWindow*>& controls) {
    for (wxWindow* pChild : pParent->GetChildren()) {
        if (pChild->IsTopLevel()) continue;
        if (IsPlainButton(pChild) || pChild->IsKindOf(wxCLASSINFO(wxStaticText)))
            controls.push_back(pChild);
        else
            Collect(pChild, controls);
    }
}

CSkinButton* SkinButtonOf(wxWindow* p) {
    auto* pButton = wxDynamicCast(p, CSkinButton);
    return pButton && pButton->IsEnabled() && pButton->IsShown() ? pButton : nullptr;
}

// Enter stays with the controls that take it themselves.
bool TakesEnter(const wxWindow* p) {
    return p && p->IsKindOf(wxCLASSINFO(wxTextCtrl)) &&
           p->HasFlag(wxTE_MULTILINE | wxTE_PROCESS_ENTER);
}

void OnSkinDialogCharHook(wxKeyEvent& event) {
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
    event.Skip(false);
    pButton->Click();
}

}  // namespace

void ReplaceDialogControl(wxWindow* pOld, wxWindow* pNew) {
    pNew->SetName(pOld->GetName());
    pNew->SetFont(pOld->GetFont());
    pNew->SetSize(pOld->GetRect());
    if (wxString tip = pOld->GetToolTipText(); !tip.empty()) pNew->SetToolTip(tip);
    pNew->Enable(pOld->IsThisEnabled());
    pNew->Show(pOld->IsShown());
    pNew->MoveAfterInTabOrder(pOld);
    if (wxSizer* pSizer = pOld->GetContainingSizer()) pSizer->Replace(pOld, pNew, true);
    if (auto* pTlw = wxDynamicCast(wxGetTopLevelParent(pOld), wxTopLevelWindow);
        pTlw && pTlw->GetDefaultItem() == pOld)
        pTlw->SetDefaultItem(pNew);
    bool bFocus = wxWindow::FindFocus() == pOld;
    pOld->Destroy();
    if (bFocus) pNew->SetFocus();
}

void SkinDialogControls(wxWindow* pDialog) {
    if (!pDialog) return;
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
