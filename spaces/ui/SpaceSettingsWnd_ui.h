#pragma once

// The space settings dialog's window: the toolkit's template dialog with the two link statics in
// place of the template's statics. The pin picture and the three descriptions are the dialog
// logic's, shown through the view.
#include "spaces/SpaceSettingsDlg.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

class CSpaceSettingsWnd : public CModalDlgWnd {
public:
    CSpaceSettingsWnd(CSpaceSettingsDlg& dlg, wxWindow* pParent);

protected:
    void OnCreated() override;
};

// Runs the settings dialog on its window, over the dialog running now or the top window.
class CSpaceSettingsRunner : public IModalRunner {
public:
    int Run(CModalDlg& dlg) override;
};

// The windowed start of the space dialogs, and its end.
void SpaceSettingsUIInit();
void SpaceSettingsUIExit();
