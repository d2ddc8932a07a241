#include "ui/toolkit/ToolkitStartup_ui.h"

#include <wx/utils.h>

#include <memory>
#include <utility>

#include "script/sysfuncs/shell/UIHighlight_ui.h"
#include "script/sysfuncs/shell/UIHighlight_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/skin/SkinMenu_ui.h"
#include "ui/toolkit/controls/SrcEditWnd_ui.h"
#include "ui/toolkit/cursors/Cursors_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

// The toolkit's port before its windows came (the display-free one when the display-free
// start ran), put back when they go.
std::shared_ptr<IToolkitPort> g_pPortBeforeWindows;

}  // namespace

void ToolkitUIStartup() {
    g_pPortBeforeWindows = InstallToolkitPort(std::make_shared<CToolkitWindowsPort>());
    InstallToolkitDialogs();
    InstallSrcEditWindow();
    InstallSkinMenus();
    // Highlight texts are painted in the tooltips' font.
    InstallUIFuncWindows([] { return StyleWxFont(SF_TOOLTIP); });
    // The style's fonts and brushes are the windowed port's objects: loaded once it is in.
    LoadStartupStyle();
}

void ToolkitUIExit() {
    RemoveUIFuncWindows();
    RemoveSkinMenus();
    RemoveToolkitDialogs();
    while (wxIsBusy()) wxEndBusyCursor();
    ReleaseCursorHandles();
    // The display-free answers stay.
    InstallToolkitPort(std::move(g_pPortBeforeWindows));
}
