/*
 * Gives the queue a failure hook that reports the current exception, then logs one line with the
 * message number in hex, by default through DebugLogText.
 */
#include "app/MainLoop.h"

#include <cstdio>

#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"

void GuardTaskQueue(platform::CTaskQueue& queue, std::function<void(const char*)> log) {
    if (!log) log = [](const char* pszLine) { DebugLogText(pszLine); };
    queue.SetFailureHook([log = std::move(log)] {
        ReportCurrentException();
        char szLine[40];
        snprintf(szLine, sizeof(szLine), "C MainQueue 0x%x\n", platform::CurrentMessage());
        log(szLine);
    });
}
