/*
 * Shows the restore dialog in a toolkit window and lets a double click in its backup list finish
 * it. RestoreBackupUIInit registers the runner, whose Run builds the window on the stack and stays
 * in it until the modal loop ends.
 */
#include "spaces/ui/RestoreBackupWnd_ui.h"

#include <wx/app.h>
#include <wx/listbox.h>

CRestoreBackupWnd::CRestoreBackupWnd(CRestoreBackupDlg& dlg, wxWindow* pParent)
    : CModalDlgWnd(dlg, pParent), m_restore(dlg) {}

void CRestoreBackupWnd::OnCreated() {
    if (wxWindow* pList = Control(kIdBackupList))
        pList->Bind(wxEVT_LISTBOX_DCLICK, &CRestoreBackupWnd::OnListDoubleClick, this);
}

void CRestoreBackupWnd::OnListDoubleClick(wxCommandEvent& /*event*/) {
    // The dialog logic decides first; the window closes only if that call has ended the dialog.
    m_restore.OnListDoubleClick(*this);
    // The modal loop ends here: the toolkit's own handlers never see this event.
    if (Ended() && IsModal()) EndModal(wxID_OK);
}

int CRestoreBackupRunner::Run(CModalDlg& dlg) {
    auto* pRestore = dynamic_cast<CRestoreBackupDlg*>(&dlg);
    // Another kind of dialog is answered as cancelled, without a window.
    if (!pRestore) return kDlgCancel;
    wxWindow* pParent = wxGetActiveWindow();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    CRestoreBackupWnd wnd(*pRestore, pParent);
    return wnd.Run();
}

void RestoreBackupUIInit() { SetRestoreBackupWndRunner(std::make_shared<CRestoreBackupRunner>()); }

void RestoreBackupUIExit() { SetRestoreBackupWndRunner(nullptr); }
