#include "app/frame/MainFrameHandlers.h"

#include "app/frame/MainFrame.h"
#include "base/ports/ShellPort.h"

namespace {

void ShowFrameText(const std::string& strText, bool bLog) {
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->SetViewMessage(strText, kFrameTextColour);
    if (bLog && pShell->LogViewWindow() != 0) pShell->LogViewAddLines(strText, kFrameTextKind);
}

int64_t OnSystemText(CFrameCall& call) {
    ShowFrameText(call.strText, call.wParam == 1);
    return 0;
}

// The voice state's push-to-talk indicator belongs to the frame bar, which shows it itself.
int64_t OnStatusText(CFrameCall& call) {
    ShowFrameText(call.strText, true);
    return 0;
}

int64_t OnSetViewMode(CFrameCall& call) {
    if (CMainFrame* pFrame = CMainFrame::Get())
        pFrame->SetViewMode(int32_t(call.wParam));
    else
        SetMainViewMode(int32_t(call.wParam));
    return 1;
}

}  // namespace

void RegisterMainFrameHandlers(CFrameMessages& messages) {
    messages.Register(EFrameMsg::SystemText, OnSystemText);
    messages.Register(EFrameMsg::StatusText, OnStatusText);
    messages.Register(EFrameMsg::SetViewMode, OnSetViewMode);
}

void UnregisterMainFrameHandlers(CFrameMessages& messages) {
    for (EFrameMsg nMessage : {EFrameMsg::SystemText, EFrameMsg::StatusText, EFrameMsg::SetViewMode})
        messages.Register(nMessage, nullptr);
}
