// The exception filter of native entries: decides whether a TRY of the level catches a program
// exception or a fault of the machine, or whether the entry ends.
#include <string>

#include "base/AppException.h"
#include "base/AppHooks.h"
#include "base/ErrorReport.h"
#include "base/LogFile.h"
#include "platform/Thread.h"
#include "script/runtime/SimInternal.h"

namespace sim {

namespace {

// The value a CATCH receives for the program's own exceptions.
constexpr int32_t kProgramCatchValue = 100000;

bool IsCaughtProgramCode(uint32_t nCode) {
    return nCode >= kAppCppException && nCode <= kScriptException;
}

}  // namespace

CExceptionDecision SimException(RuntimeThread& thread, const CExceptionRecord& record) {
    CExceptionDecision decision;
    // A fault while reports are under way: no report, and no TRY takes it.
    int32_t nBudget = thread.m_reportBudget;
    if (nBudget <= 1) return decision;
    --thread.m_reportBudget;

    const CTryRecord* pTry =
        thread.m_nTryCount && thread.m_pTryArea && thread.m_nTryLevel
            ? &thread.m_pTryArea[(thread.m_nTryLevel - 1) * kTryRecordsPerLevel +
                                 thread.m_nTryCount - 1]
            : nullptr;
    if (pTry && IsCaughtProgramCode(record.m_nCode)) {
        ++thread.m_reportBudget;
        return {pTry, kProgramCatchValue};
    }

    char name[128];
    const char* pszName = ExceptionName(record, name, sizeof name);
    DebugLogF("RT Exception::%s at %p (%p)\n", pszName, reinterpret_cast<void*>(record.m_nIp),
              reinterpret_cast<void*>(record.m_nFpuIp));
    std::string strTitle =
        std::string(pszName) + (platform::IsMainThread() ? " in MainThread" : " in Thread");
    if (ExitSystem.load()) strTitle += " ExitSystem";
    if (thread.m_reportBudget > 1) {
        if (thread.m_pszPhase) DebugLogF("DebugInfo: %s\n", thread.m_pszPhase);
        AnalyzeCallStack(strTitle.c_str(), 369);
    } else {
        // A fault while a report was under way: no call stack.
        strTitle += " in SimException()!";
        DebugLogF("%s\n", strTitle.c_str());
    }

    // Hardware faults never get here as CATCH values on Linux: a fault signal cannot be turned
    // into an exception that unwinds into the entry. The machine checks what would fault (stack
    // room, references, indexes) and raises it as the code the fault would have had, so the
    // machine's own faults (value-stack overflow 0xC00000FD, a stale reference 0xC0000005) are
    // the continuable codes a TRY receives below.

    bool bContinuable = !(record.m_nFlags & kExceptionNonContinuable) &&
                        record.m_nCode != kCppException && !IsCaughtProgramCode(record.m_nCode);
    ++thread.m_reportBudget;
    if (pTry && bContinuable) return {pTry, int32_t(record.m_nCode)};
    return decision;
}

}  // namespace sim
