#include "ui/toolkit/ToolkitStartup_ui.h"

#include <wx/utils.h>

#include <memory>

#include "ui/toolkit/SrcEditWnd_ui.h"
#include "script/sysfuncs/UIHighlight_ui.h"
#include "ui/toolkit/StyleObjects_ui.h"
#include "ui/toolkit/UIFuncToolkit.h"
#include "ui/toolkit/ModalDlgWnd_ui.h"
#include "ui/toolkit/SkinMenu_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

// The toolkit's port before its windows came, put back when they go.
std::shared_ptr<IToolkitPort> g_pPortBeforeWindows;

}  // namespace

void ToolkitUIStartup() {
    g_pPortBeforeWindows = InstallToolkitPort(std::make_shared<CToolkitWindowsPort>());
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
    InstallToolkitPort(std::move(g_pPortBeforeWindows));
}
