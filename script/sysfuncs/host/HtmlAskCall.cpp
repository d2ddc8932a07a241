/*
 * Runs a script FUNCTION on the calling thread behind a gate made of an open flag and a count of
 * running calls. A call enters the count under the mutex, runs the script without it, then leaves
 * the count. The last one out wakes the removal.
 */
#include "script/sysfuncs/host/HtmlAskCall.h"

#include <condition_variable>
#include <mutex>

#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"

namespace {

std::mutex g_callMutex;
std::condition_variable g_callsDone;
bool g_bOpen = false;  // guarded by g_callMutex
int g_nCalls = 0;      // guarded by g_callMutex

}  // namespace

bool HtmlAskCallRoutine(uint32_t nRoutine, const CHtmlAskValue& value, int32_t nValue) {
    {
        std::lock_guard lock(g_callMutex);
        if (!g_bOpen) return false;
        ++g_nCalls;
    }
    RuntimeThread& thread = NewRuntimeThread();
    CPoly args[2] = {
        value.m_bText ? sim::NewStringCopy(thread, value.m_strText.data(),
                                           uint32_t(value.m_strText.size()))
                      : CPoly::Int(value.m_nStatus),
        CPoly::Int(nValue)};
    CPoly result;
    SimCallFunction(nRoutine, result, 2, args, thread);
    SimThreadEnd(thread);
    std::lock_guard lock(g_callMutex);
    if (--g_nCalls == 0) g_callsDone.notify_all();
    return true;
}

void InstallHtmlAskCall() {
    std::lock_guard lock(g_callMutex);
    g_bOpen = true;
}

void RemoveHtmlAskCall() {
    std::unique_lock lock(g_callMutex);
    // Closed before the wait, which gives up the mutex: a call arriving meanwhile is refused.
    g_bOpen = false;
    g_callsDone.wait(lock, [] { return g_nCalls == 0; });
}
