#include "ui/toolkit/ToolkitStartup_ui.h"

#include <wx/utils.h>

#include "base/AppHooks.h"
#include "base/DisplayCaps.h"
#include "base/DisplayCaps_ui.h"
#include "base/KeyState_ui.h"
#include "ui/toolkit/SrcEditWnd_ui.h"
#include "script/sysfuncs/UIHighlight_ui.h"
#include "ui/toolkit/StyleObjects_ui.h"
#include "ui/toolkit/UIFuncToolkit.h"
#include "ui/toolkit/ModalDlgWnd_ui.h"
#include "ui/toolkit/SkinMenu_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

// wx counts its busy cursors; the hook's callers pair true with false, but a stray false must
// not end someone else's busy cursor.
void ShowWxBusyCursor(bool bBusy) {
    if (bBusy) {
        wxBeginBusyCursor();
        return;
    }
    if (wxIsBusy()) wxEndBusyCursor();
}

}  // namespace

void ToolkitUIStartup() {
    // Dialogs, popup menus, style objects and highlight windows answer through it.
    InstallToolkitWindowsPort();
    SetBusyCursorHook(ShowWxBusyCursor);
    InstallKeyStateHook();
    SetBeepHook([] { wxBell(); });
    InstallDisplayCapsHook();
    InstallToolkitDialogs();
    InstallSrcEditWindow();
    InstallUIFuncToolkitHooks();
    InstallSkinMenus();
    // Highlight texts are painted in the tooltips' font.
    InstallUIFuncWindows([] { return StyleWxFont(SF_TOOLTIP); });
}

void ToolkitUIExit() {
    RemoveUIFuncWindows();
    RemoveSkinMenus();
    RemoveUIFuncToolkitHooks();
    RemoveSrcEditWindow();
    RemoveToolkitDialogs();
    while (wxIsBusy()) wxEndBusyCursor();
    SetBusyCursorHook(nullptr);
    SetKeyStateHook(nullptr);
    SetBeepHook(nullptr);
    SetDisplayFactsHook(nullptr);
}
