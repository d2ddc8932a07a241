/*
 * Puts the user choice on screen: the installed runner builds the window over a suitable parent,
 * and a double click in the list goes to the dialog's own logic before the modal loop is ended.
 */
#include "app/chat/UserSelWnd_ui.h"

#include <wx/app.h>
#include <wx/listbox.h>

CUserSelWnd::CUserSelWnd(CUserSelDlg& dlg, wxWindow* pParent)
    : CModalDlgWnd(dlg, pParent), m_userSel(dlg) {}

void CUserSelWnd::OnCreated() {
    if (wxWindow* pList = Control(kUserSelListId))
        pList->Bind(wxEVT_LISTBOX_DCLICK, &CUserSelWnd::OnListDoubleClick, this);
}

void CUserSelWnd::OnListDoubleClick(wxCommandEvent& /*event*/) {
    m_userSel.OnListDoubleClick(*this);
    // The modal loop ends here: the toolkit's own handlers never see this event.
    if (Ended() && IsModal()) EndModal(wxID_OK);
}

int CUserSelRunner::Run(CModalDlg& dlg) {
    auto* pUserSel = dynamic_cast<CUserSelDlg*>(&dlg);
    // A dialog of another class is not shown and counts as cancelled.
    if (!pUserSel) return kDlgCancel;
    wxWindow* pParent = wxGetActiveWindow();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    CUserSelWnd wnd(*pUserSel, pParent);
    return wnd.Run();
}

void UserSelUIInit() { SetUserSelWndRunner(std::make_shared<CUserSelRunner>()); }

void UserSelUIExit() { SetUserSelWndRunner(nullptr); }
