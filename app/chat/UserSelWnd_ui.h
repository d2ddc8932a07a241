#pragma once

// The user choice's window: the toolkit's template dialog, with a double click in the list of
// users taken as OK.
#include "app/chat/UserSelDlg.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

class wxCommandEvent;

class CUserSelWnd : public CModalDlgWnd {
public:
    CUserSelWnd(CUserSelDlg& dlg, wxWindow* pParent);

protected:
    void OnCreated() override;

private:
    void OnListDoubleClick(wxCommandEvent& event);
    CUserSelDlg& m_userSel;
};

// Runs the user choice on its window, over the active window or the top window.
class CUserSelRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};

// The windowed start of the user choice, and its end.
void UserSelUIInit();
void UserSelUIExit();
