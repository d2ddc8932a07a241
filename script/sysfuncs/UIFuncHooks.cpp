/*
 * Holds the installed user-interface callbacks in one shared set and runs functions on the main
 * thread, directly or through SendToMainThread from other threads.
 */
#include "script/sysfuncs/UIFuncHooks.h"

#include "base/HookSet.h"
#include "platform/Thread.h"
#include "script/sysfuncs/ShellHooks.h"

namespace {

CHookSet<CUIFuncHooks> g_hooks;

}  // namespace

CUIFuncHooks SetUIFuncHooks(CUIFuncHooks hooks) { return g_hooks.Set(std::move(hooks)); }
CUIFuncHooks UIFuncHooks() { return g_hooks.Get(); }

bool UIFuncRunOnMain(const std::function<void()>& fn) {
    if (platform::IsMainThread()) {
        fn();
        return true;
    }
    return SendToMainThread(fn, 0);
}
