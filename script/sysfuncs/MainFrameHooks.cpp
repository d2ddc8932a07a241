/*
 * Keeps one replaceable set of shell callbacks behind a mutex and runs the e-mail callback on the
 * main thread for the calling thread.
 */
#include "script/sysfuncs/MainFrameHooks.h"

#include <mutex>
#include <utility>

#include "platform/TaskQueue.h"

namespace {

constexpr uint32_t kMsgStartEmailClient = 1293;

std::mutex g_mutex;
CMainFrameHooks g_hooks;

}  // namespace

CMainFrameHooks SetMainFrameHooks(CMainFrameHooks hooks) {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_hooks, std::move(hooks));
}

bool SendStartEmailClient(const std::string& strParams) {
    std::function<bool(const std::string&)> fnStart;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the lock is free during the wait, in which SetMainFrameHooks may be
        // called.
        fnStart = g_hooks.m_fnStartEmailClient;
    }
    if (!fnStart) return false;
    try {
        return platform::MainQueue().Send([&] { return fnStart(strParams); }, kMsgStartEmailClient);
    } catch (const platform::CQueueClosed&) {
        return false;
    }
}
