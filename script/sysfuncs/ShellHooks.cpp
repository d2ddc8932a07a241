/*
 * Keeps three sets of window callbacks behind one mutex and hands out copies, so a callback is
 * invoked with the lock released and may itself install or read a set. The progress-dialog
 * functions take such a copy and run its callback through RunOnMainThread, which uses
 * SendToMainThread when called from another thread.
 */
#include "script/sysfuncs/ShellHooks.h"

#include <mutex>
#include <utility>

#include "platform/TaskQueue.h"

namespace {

// Script threads read the sets while the windows may be installing theirs.
std::mutex g_mutex;
CShellHooks g_shell;
CLogViewHooks g_logView;
CConsoleHooks g_console;

template <class T>
T Exchange(T& current, T next) {
    std::lock_guard lock(g_mutex);
    // The old set goes back to the caller instead of being destroyed here, so whatever its
    // callbacks captured is released outside the lock.
    return std::exchange(current, std::move(next));
}

template <class T>
T Copy(const T& current) {
    std::lock_guard lock(g_mutex);
    return current;
}

}  // namespace

CShellHooks SetShellHooks(CShellHooks hooks) { return Exchange(g_shell, std::move(hooks)); }
CLogViewHooks SetLogViewHooks(CLogViewHooks hooks) { return Exchange(g_logView, std::move(hooks)); }
CConsoleHooks SetConsoleHooks(CConsoleHooks hooks) { return Exchange(g_console, std::move(hooks)); }
CShellHooks ShellHooks() { return Copy(g_shell); }
CLogViewHooks LogViewHooks() { return Copy(g_logView); }
CConsoleHooks ConsoleHooks() { return Copy(g_console); }

bool SendToMainThread(const std::function<void()>& fn, uint32_t nMessage) {
    try {
        platform::MainQueue().Send(fn, nMessage);
        return true;
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}

bool OpenProgressDlg(const std::string& strCaption) {
    auto fn = ShellHooks().m_fnOpenProgressDlg;
    bool bOpen = false;
    // Capturing bOpen by reference works because the call returns only after the lambda ran or was
    // refused; a closed queue leaves it false.
    if (fn) RunOnMainThread([&] { bOpen = fn(strCaption); }, 0);
    return bOpen;
}

bool SetProgressDlgPos(int32_t nPos) {
    auto fn = ShellHooks().m_fnSetProgressDlgPos;
    bool bSet = false;
    if (fn) RunOnMainThread([&] { bSet = fn(nPos); }, 0);
    return bSet;
}

void ProgressDlgClose() {
    if (auto fn = ShellHooks().m_fnProgressDlgClose) RunOnMainThread(fn, 0);
}
