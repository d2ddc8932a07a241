/*
 * Runs work on the main thread through its queue, turning a closed queue into false, and drives
 * the shell's progress dialog that way.
 */
#include "script/sysfuncs/shell/ShellCalls.h"

#include "base/ports/ShellPort.h"
#include "platform/threads/TaskQueue.h"

bool SendToMainThread(const std::function<void()>& fn, uint32_t nMessage) {
    try {
        platform::MainQueue().Send(fn, nMessage);
        return true;
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}

// Without the shell there is no main loop to wait for: the Null answer is given at once.
bool OpenProgressDlg(const std::string& strCaption) {
    if (!ShellPortInstalled()) return false;
    auto shell = ShellPort();
    // Stays false if the closed queue never ran the lambda. Capturing it by reference works
    // because RunOnMainThread waits for the lambda to finish.
    bool bOpen = false;
    RunOnMainThread([&] { bOpen = shell->OpenProgressDlg(strCaption); }, 0);
    return bOpen;
}

bool SetProgressDlgPos(int32_t nPos) {
    if (!ShellPortInstalled()) return false;
    auto shell = ShellPort();
    bool bSet = false;
    RunOnMainThread([&] { bSet = shell->SetProgressDlgPos(nPos); }, 0);
    return bSet;
}

void ProgressDlgClose() {
    if (!ShellPortInstalled()) return;
    auto shell = ShellPort();
    RunOnMainThread([&] { shell->ProgressDlgClose(); }, 0);
}
