/*
 * Keeps one hook, swapped or copied under a lock, through which lower layers open an editor
 * window.
 */
#include "script/compiler/SrcEditHooks.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
SrcEditNewWindowHook g_fnNewWindow;

}  // namespace

SrcEditNewWindowHook SetSrcEditNewWindowHook(SrcEditNewWindowHook fnHook) {
    std::lock_guard guard(g_lock);
    return std::exchange(g_fnNewWindow, std::move(fnHook));
}

bool OpenNewSrcEditWindow() {
    SrcEditNewWindowHook fnHook;
    {
        // Copied here and called unlocked, so the hook may replace itself without deadlock.
        std::lock_guard guard(g_lock);
        fnHook = g_fnNewWindow;
    }
    if (!fnHook) return false;
    fnHook();
    return true;
}
