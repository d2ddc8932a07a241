#pragma once

// The restore dialog's window: the toolkit's template dialog, with a double click on the list of
// backups taken as OK.
#include "spaces/RoomBackup.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

class wxCommandEvent;

class CRestoreBackupWnd : public CModalDlgWnd {
public:
    CRestoreBackupWnd(CRestoreBackupDlg& dlg, wxWindow* pParent);

protected:
    void OnCreated() override;

private:
    void OnListDoubleClick(wxCommandEvent& event);
    CRestoreBackupDlg& m_restore;
};

// Runs the restore dialog on its window, over the dialog running now or the top window.
class CRestoreBackupRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};

// The windowed start of the restore dialog, and its end.
void RestoreBackupUIInit();
void RestoreBackupUIExit();
