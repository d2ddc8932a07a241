// The exception filter of native entries: decides whether a TRY of the level catches a program
// exception or a fault of the machine, or whether the entry ends.
#include "base/AppException.h"
#include "base/ErrorReport.h"
#include "base/LogFile.h"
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
    DebugLogF("RT Exception::%s at %p (%p)\n", ExceptionName(record, name, sizeof name),
              reinterpret_cast<void*>(record.m_nIp), reinterpret_cast<void*>(record.m_nFpuIp));

    bool bContinuable = !(record.m_nFlags & kExceptionNonContinuable) &&
                        record.m_nCode != kCppException && !IsCaughtProgramCode(record.m_nCode);
    ++thread.m_reportBudget;
    if (pTry && bContinuable) return {pTry, int32_t(record.m_nCode)};
    return decision;
}

}  // namespace sim
