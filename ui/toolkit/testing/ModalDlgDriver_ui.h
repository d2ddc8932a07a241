#pragma once

// Window tests drive a template dialog as the user would: wait until the modal dialog of a
// template is on screen, then click its buttons and radio buttons through their event handlers.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/toplevel.h>

#include <cstdint>
#include <functional>
#include <utility>

#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

namespace toolkittest {

// The modal dialog of that template on screen now.
inline CModalDlgWnd* ShownDialog(uint32_t nTemplate) {
    for (wxWindow* pWnd : wxTopLevelWindows)
        if (auto* pDlg = dynamic_cast<CModalDlgWnd*>(pWnd);
            pDlg && pDlg->IsModal() && pDlg->TemplateNumber() == nTemplate)
            return pDlg;
    return nullptr;
}

// Runs act on the dialog once the event loop is idle, after the modal loop has shown it.
inline void WhenDialogShown(uint32_t nTemplate, std::function<void(CModalDlgWnd&)> act) {
    wxTheApp->CallAfter([nTemplate, act = std::move(act)] {
        CModalDlgWnd* pDlg = ShownDialog(nTemplate);
        if (!pDlg) {
            ADD_FAILURE() << "dialog " << nTemplate << " is not shown";
            return;
        }
        act(*pDlg);
    });
}

inline void ClickButton(wxWindow& dlg, int nId) {
    wxWindow* pButton = dlg.FindWindow(nId);
    ASSERT_NE(pButton, nullptr) << nId;
    wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
    click.SetEventObject(pButton);
    pButton->GetEventHandler()->ProcessEvent(click);
}

// What the user's click on a radio button does.
inline void ClickRadio(wxWindow& dlg, int nId) {
    auto* pRadio = dynamic_cast<wxRadioButton*>(dlg.FindWindow(nId));
    ASSERT_NE(pRadio, nullptr) << nId;
    pRadio->SetValue(true);
    wxCommandEvent click(wxEVT_RADIOBUTTON, pRadio->GetId());
    click.SetEventObject(pRadio);
    click.SetInt(1);
    pRadio->GetEventHandler()->ProcessEvent(click);
}

}  // namespace toolkittest
