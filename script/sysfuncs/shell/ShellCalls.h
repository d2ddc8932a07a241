#pragma once

// The main thread's side of the output, timer, progress and message-box functions: windows
// belong to the main thread, so calls into the shell's windows (the shell port) are sent there.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/threads/Thread.h"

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
