/*
 * Sets the host search hook; the exit clears it last, after XferMonToolWndOpenClose.
 */
#include "net/NetUI_ui.h"

#include "net/HostSearchDlg_ui.h"
#include "net/XferMon_ui.h"

void NetUIInit() { SetHostSearchDialog(RunHostSearchDialog); }

void NetUIExit() {
    XferMonToolWndOpenClose(false);
    SetHostSearchDialog({});
}
