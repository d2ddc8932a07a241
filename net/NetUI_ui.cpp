#include "net/NetUI_ui.h"

#include "net/HostSearchDlg_ui.h"

void NetUIInit() { SetHostSearchDialog(RunHostSearchDialog); }

void NetUIExit() { SetHostSearchDialog({}); }
