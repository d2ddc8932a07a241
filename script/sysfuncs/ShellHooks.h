#pragma once

// What the output, timer, progress and message-box functions use of the application's windows,
// which start later: the shell (owner windows, the progress dialog, message boxes with an
// owner), the chat and log view, and the source editor that serves as console. Each owner
// installs its set at start-up; an unset member answers "none": no owner window, no progress
// dialog, no log view, no console, and boxes through the base services' box.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/Thread.h"

// The application shell's main frame and dialogs. Window ids are handles of the handle table
// (MainFrameWindow of base/AppHooks.h is the main frame's); 0 is no window.
struct CShellHooks {
    // The owner a box without one gets: the last active popup of the active, foreground or
    // main window.
    std::function<uint32_t()> m_fnOwnerWindow;
    // Replaces an open progress dialog by a new one with the caption; true when shown.
    std::function<bool(const std::string& strCaption)> m_fnOpenProgressDlg;
    // Position 0 to 100; false when no progress dialog is open.
    std::function<bool(int32_t nPos)> m_fnSetProgressDlgPos;
    std::function<void()> m_fnProgressDlgClose;
    // Shows a box owned by the window (0: none) on the main thread and answers the button
    // pressed. A null caption is the system's default caption.
    std::function<int(const std::string& strText, const char* pszCaption, uint32_t nType,
                      uint32_t nOwner)>
        m_fnMessageBox;
};
CShellHooks SetShellHooks(CShellHooks hooks);

// The chat and log window's main view (CLogView).
struct CLogViewHooks {
    // The view's window, 0 while there is no view.
    std::function<uint32_t()> m_fnWindow;
    // CLogView::AddLines with no name: kinds 1, 2, 7 and 8 are split at line ends and "|". The
    // text is the caller's line, valid for the call.
    std::function<bool(std::string_view text, int32_t nKind)> m_fnAddLines;
    // The view takes lines on any thread (a console tool's standard output); a window of the
    // toolkit takes them only on the main thread.
    bool m_bAnyThread = false;
};
CLogViewHooks SetLogViewHooks(CLogViewHooks hooks);

// The source editor window that serves as output console (CSrcEditDlg::GetConsole).
struct CConsoleHooks {
    // Its window, 0 while none serves.
    std::function<uint32_t()> m_fnWindow;
    // CSrcEditDlg::SetConsoleText: the console shows only the last line written.
    std::function<void(std::string_view text)> m_fnSetConsoleText;
};
CConsoleHooks SetConsoleHooks(CConsoleHooks hooks);

// Copies of the installed sets, for callers on any thread.
CShellHooks ShellHooks();
CLogViewHooks LogViewHooks();
CConsoleHooks ConsoleHooks();

// The window messages of the original that cross threads keep their numbers in traces.
inline constexpr uint32_t kLogViewMessage = 1085;

// Sends fn through the main queue (as the message nMessage) and waits until it ran; false when
// the queue was closed by the shut-down and fn did not run.
bool SendToMainThread(const std::function<void()>& fn, uint32_t nMessage);
// Windows belong to the main thread: runs fn there at once (without wrapping it, so a call on
// the main thread allocates nothing), or sends it from another thread.
template <class Fn>
bool RunOnMainThread(Fn&& fn, uint32_t nMessage) {
    if (platform::IsMainThread()) {
        fn();
        return true;
    }
    return SendToMainThread(std::function<void()>(std::ref(fn)), nMessage);
}

// The shell's progress dialog on the main thread, for the script functions and the source
// store: without the shell nothing opens and setting a position answers false.
bool OpenProgressDlg(const std::string& strCaption);
bool SetProgressDlgPos(int32_t nPos);
void ProgressDlgClose();
