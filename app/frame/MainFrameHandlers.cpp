#include "app/frame/MainFrameHandlers.h"

#include "app/frame/FrameBar.h"
#include "app/frame/MainFrame.h"
#include "base/settings/Registry.h"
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

// The voice client's code of its state notices.
constexpr int64_t kVoiceStateCode = 1194;

// The voice state also shows or hides the frame bar's push-to-talk button. Unset, the setting is
// on, as the voice module reads it: a button hidden then would leave nobody able to talk.
int64_t OnStatusText(CFrameCall& call) {
    ShowFrameText(call.strText, true);
    if (call.wParam != kVoiceStateCode) return 0;
    if (CFrameBarModel* pBar = CurrentFrameBar())
        pBar->ShowVoiceButton(RegGetString("Communication", "VoicePushToTalk", "1") == "1");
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
