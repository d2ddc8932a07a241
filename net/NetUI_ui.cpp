#include "net/NetUI_ui.h"

#include "net/HostSearchDlg_ui.h"
#include "net/XferMon_ui.h"
#include "net/HtmlDlgWnd_ui.h"

void NetUIInit() {
    SetHostSearchDialog(RunHostSearchDialog);
    SetHtmlDlgWndMaker(MakeHtmlDlgWnd);
    SetCoopWindowViewFactory(MakeCoopHtmlView);
}

void NetUIExit() {
    XferMonToolWndOpenClose(false);
    SetHostSearchDialog({});
    // The dialogs' windows go before wx's, and their dialogs with them.
    HtmlDlgReleaseAll();
    SetHtmlDlgWndMaker({});
    SetCoopWindowViewFactory({});
}
