/*
 * Puts the settings dialog's logic on a real window: start-up registers a runner, and each run
 * builds a window over the active one for as long as the modal dialog lasts.
 */
#include "spaces/ui/SpaceSettingsWnd_ui.h"

#include <wx/app.h>

#include "ui/toolkit/controls/LinkStatic_ui.h"

CSpaceSettingsWnd::CSpaceSettingsWnd(CSpaceSettingsDlg& dlg, wxWindow* pParent)
    : CModalDlgWnd(dlg, pParent) {}

void CSpaceSettingsWnd::OnCreated() {
    SubclassLinkStatic(this, kIdSettingsLink1);
    SubclassLinkStatic(this, kIdSettingsLink2);
}

// A dialog of another type is answered as cancelled, and no window is made.
int CSpaceSettingsRunner::Run(CModalDlg& dlg) {
    auto* pSettings = dynamic_cast<CSpaceSettingsDlg*>(&dlg);
    if (!pSettings) return kDlgCancel;
    wxWindow* pParent = wxGetActiveWindow();
    if (!pParent && wxTheApp) pParent = wxTheApp->GetTopWindow();
    CSpaceSettingsWnd wnd(*pSettings, pParent);
    return wnd.Run();
}

void SpaceSettingsUIInit() {
    SpaceSettingsInit();
    SetSpaceSettingsWndRunner(std::make_shared<CSpaceSettingsRunner>());
}

void SpaceSettingsUIExit() {
    SetSpaceSettingsWndRunner(nullptr);
    SpaceSettingsExit();
}
