// The exception filter of native entries: decides whether a TRY of the level catches a program
// exception or a fault of the machine, whether the entry ends, or whether the exception goes on
// to the entry's caller, and writes the exception report.
#include <csignal>
#include <string>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "platform/process/ModuleTable.h"
#include "platform/process/StackMemory.h"
#include "platform/threads/Thread.h"
#include "script/runtime/SimInternal.h"

namespace sim {

namespace {

// The value a CATCH receives for the program's own exceptions.
constexpr int32_t kProgramCatchValue = 100000;
// The code with which the run time ends a thread: it ends the entry without a report.
constexpr uint32_t kThreadEndCode = 0xC000001E;
constexpr uint32_t kStackOverflowCode = 0xC00000FD;
constexpr uint32_t kBreakpointCode = 0x80000003;
constexpr uint32_t kFirstErrorCode = 0xC0000000;
constexpr uint32_t kFirstFloatCode = 0xC000008D;
constexpr uint32_t kLastFloatCode = 0xC0000093;
constexpr uint32_t kContinueBox = MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND;
constexpr uint32_t kFaultBox = MB_ICONERROR | MB_SYSTEMMODAL | MB_SETFOREGROUND;
// The summary written after "RT Exception::".
constexpr size_t kSummaryRoom = 369;
constexpr size_t kParamTextRoom = 128;

bool IsCaughtProgramCode(uint32_t nCode) {
    return nCode >= kAppCppException && nCode <= kScriptException;
}

bool IsFloatCode(uint32_t nCode) { return nCode >= kFirstFloatCode && nCode <= kLastFloatCode; }

// The debugger sees faults of the machine once the report is written; the program's own
// exceptions, and every exception in zombie mode, stay with the entry.
bool PassesOn(const CExceptionRecord& record) {
    return Debugger.load() && !record.IsProgramCode() && !ZombieMode.load();
}

CExceptionDecision End() { return {}; }

CExceptionDecision PassOn() {
    CExceptionDecision decision;
    decision.m_bPassOn = true;
    return decision;
}

const CTryRecord* ActiveTry(const RuntimeThread& thread) {
    if (!thread.m_nTryCount || !thread.m_pTryArea || !thread.m_nTryLevel) return nullptr;
    return &thread.m_pTryArea[(thread.m_nTryLevel - 1) * kTryRecordsPerLevel + thread.m_nTryCount -
                              1];
}

// " 0001:00012345 module" of an address; one that no module holds keeps its value as the offset.
void LogPlace(const char* pszFormat, uintptr_t nAddress) {
    uint32_t nSection = 0, nOffset = 0;
    const char* pszModule = platform::FindAddressModule(nAddress, nSection, nOffset);
    DebugLogF(pszFormat, pszModule ? nSection : 0u,
              static_cast<unsigned long long>(pszModule ? nOffset : nAddress),
              pszModule ? pszModule : "");
}

// The lines of the raise: name and address, the parameters, where the raise lies.
void LogRaise(const CExceptionRecord& record, const char* pszName) {
    DebugLogF("RT Exception::%s at %p (%p)\n", pszName, reinterpret_cast<void*>(record.m_nIp),
              reinterpret_cast<void*>(record.m_nFpuIp));
    for (uint32_t i = 0; i < record.m_nParams && i < kMaxExceptionParams; ++i) {
        uintptr_t nParam = record.m_aParams[i];
        char text[kParamTextRoom];
        // The first parameter of a program exception is the static text of its source file.
        platform::SafeReadText(nParam, text, sizeof text, record.IsProgramCode() && i == 0);
        DebugLogF("%u: %08llX %lld %s\n", i, static_cast<unsigned long long>(nParam),
                  static_cast<long long>(nParam), text);
    }
    // A C++ exception has no machine context: no register lines follow.
    LogPlace(" %04X:%08llX %s\n", record.m_nIp);
    LogPlace("(%04X:%08llX %s)\n", record.m_nFpuIp);
}

// The code addresses found on the native stack when the exception was raised.
void LogReturnAddresses(const CExceptionRecord& record) {
    uint32_t nMost = record.m_nCode == kStackOverflowCode ? 1 : kMaxStackCodes;
    uint32_t nLogged = 0;
    for (uint32_t i = 0; i < record.m_nStackCodes && i < kMaxStackCodes && nLogged < nMost; ++i) {
        uintptr_t nWord = record.m_aStackCodes[i];
        uint32_t nSection = 0, nOffset = 0;
        const char* pszModule = platform::FindAddressModule(nWord, nSection, nOffset);
        if (!pszModule) continue;
        DebugLogF(".%04X:%08X %08llX %s\n", nSection, nOffset,
                  static_cast<unsigned long long>(nWord), pszModule);
        ++nLogged;
    }
}

}  // namespace

CExceptionDecision SimException(RuntimeThread& thread, const CExceptionRecord& record) {
    uint32_t nCode = record.m_nCode;
    if (uint32_t nExit = ExitSystem.load()) {
        if (nExit == 2) return End();
        DebugLogF("Sim: raise(SIGABRT) (ExitSystem: %u)\n", nExit);
        ExitSystem = 2;
        std::raise(SIGABRT);
        return End();
    }
    if (nCode == kThreadEndCode) return End();

    // A fault while reports are under way: no report, and no TRY takes it.
    int32_t nBudget = thread.m_reportBudget--;
    if (nBudget <= 1) {
        ++thread.m_reportBudget;
        if (nBudget <= 0) return End();
        return PassesOn(record) ? PassOn() : End();
    }

    const CTryRecord* pTry = ActiveTry(thread);
    if (pTry && IsCaughtProgramCode(nCode)) {
        ++thread.m_reportBudget;
        return {pTry, kProgramCatchValue};
    }

    char name[128];
    const char* pszName = ExceptionName(record, name, sizeof name);
    LogRaise(record, pszName);
    std::string strTitle =
        std::string(pszName) + (platform::IsMainThread() ? " in MainThread" : " in Thread");
    if (ExitSystem.load()) strTitle += " ExitSystem";
    std::string strCaption = "RT Exception::";
    if (thread.m_reportBudget > 1) {
        if (thread.m_pszPhase) DebugLogF("DebugInfo: %s\n", thread.m_pszPhase);
        strCaption +=
            ScriptPort()->AnalyzeCallStack(strTitle.c_str(), kSummaryRoom).substr(0, kSummaryRoom);
    } else {
        // A fault while a report was under way: no call stack.
        strTitle += " in SimException()!";
        DebugLogF("%s\n", strTitle.c_str());
        strCaption += pszName;
    }
    LogReturnAddresses(record);
    // A run-time error's own exception was reported by RTError already.
    if (nCode != kScriptException) NotifyRunTimeReport(strCaption, strTitle.c_str());

    if (ShowInternal.load()) {
        if (nCode < kFirstErrorCode && nCode != kBreakpointCode) {
            strTitle += "\nContinue?";
            if (ShowMessageBox(strTitle.c_str(), strCaption.c_str(), kContinueBox) == IDYES) {
                // The raise cannot be resumed where it happened: a TRY of the level goes on
                // with the code; without one the entry ends.
                ++thread.m_reportBudget;
                return pTry ? CExceptionDecision{pTry, int32_t(nCode)} : End();
            }
        } else {
            ShowMessageBox(strTitle.c_str(), strCaption.c_str(), kFaultBox);
        }
    }

    bool bContinuable = !(record.m_nFlags & kExceptionNonContinuable) && nCode != kCppException &&
                        !IsCaughtProgramCode(nCode);
    ++thread.m_reportBudget;
    if (pTry && bContinuable) {
        if (IsFloatCode(nCode)) ResetFPU();
        return {pTry, int32_t(nCode)};
    }
    if (PassesOn(record)) return PassOn();
    if (IsFloatCode(nCode)) ResetFPU();
    return End();
}

}  // namespace sim
