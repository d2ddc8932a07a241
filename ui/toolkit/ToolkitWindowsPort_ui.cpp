#include "ui/toolkit/ToolkitWindowsPort_ui.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include "script/sysfuncs/UIHighlight_ui.h"
#include "ui/toolkit/SkinMenu.h"
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2]
// [h2 end]
// [h3]
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
std::optional<uint32_t> CToolkitWindowsPort::ColorDlg() { return RunColorDialog(); }

// The drop-down menu shows no title.
bool CToolkitWindowsPort::RunContextMenu(const CPoly* pArgs, const std::optional<std::string>&,
                                         int32_t nFlags) {
    return RunContextDropMenu(pArgs, nFlags);
}
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// [h8 end]

void InstallToolkitWindowsPort() { InstallToolkitPort(std::make_shared<CToolkitWindowsPort>()); }
