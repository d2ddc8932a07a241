#include "ui/toolkit/ToolkitStartup_ui.h"

#include <wx/utils.h>

#include "base/AppHooks.h"
#include "base/DisplayCaps.h"
#include "base/DisplayCaps_ui.h"
#include "base/KeyState_ui.h"
#include "ui/toolkit/ModalDlgWnd_ui.h"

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
    SetBusyCursorHook(ShowWxBusyCursor);
    InstallKeyStateHook();
    SetBeepHook([] { wxBell(); });
    InstallDisplayCapsHook();
    InstallToolkitDialogs();
}

void ToolkitUIExit() {
    RemoveToolkitDialogs();
    while (wxIsBusy()) wxEndBusyCursor();
    SetBusyCursorHook(nullptr);
    SetKeyStateHook(nullptr);
    SetBeepHook(nullptr);
    SetDisplayFactsHook(nullptr);
}
