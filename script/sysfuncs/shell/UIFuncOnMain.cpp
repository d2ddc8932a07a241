/*
 * Runs a function on the main thread, directly when already there, otherwise through the main
 * queue.
 */
#include "script/sysfuncs/shell/UIFuncOnMain.h"

#include "platform/threads/Thread.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "script/sysfuncs/shell/ShellCalls.h"

bool UIFuncRunOnMain(const std::function<void()>& fn) {
    if (platform::IsMainThread()) {
        fn();
        return true;
    }
    return SendToMainThread(fn, 0);
}
