/*
 * Passes dialog requests on to the toolkit port. ProblemDlg and InfoDlg share one helper that
 * takes the port's method as a member pointer, so both log first, then check ZombieMode, then call
 * the port. FileProblemDlg keeps the same order with its own log line, while ProblemDlgText goes
 * straight to ShowProblemDlg.
 */
#include "ui/toolkit/dialogs/ProblemDlg.h"

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "base/ports/ToolkitPort.h"

namespace {

// Formatting a null pointer with %s is undefined, so the log gets a word instead; the port still
// receives the original null.
const char* OrNull(const char* psz) { return psz ? psz : "null"; }

using MessageDlg = void (IToolkitPort::*)(int32_t, const char*, const char*, const char*,
                                          const char*);

void MessageDlgCall(const char* pszName, MessageDlg pMember, int32_t nString, const char* pszArg1,
                    const char* pszArg2, const char* pszNoWarnKey, const char* pszHelpKey) {
    DebugLogF("%s %d '%s' '%s' '%s' '%s'\n", pszName, nString, OrNull(pszArg1), OrNull(pszArg2),
              OrNull(pszNoWarnKey), OrNull(pszHelpKey));
    // Checked after logging, so a skipped dialog still leaves its string number and arguments in
    // the trace.
    if (ZombieMode.load()) {
        DebugLogF("ZomMode: Skipping %s\n", pszName);
        return;
    }
    (*ToolkitPort().*pMember)(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
}

}  // namespace

void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                const char* pszNoWarnKey, const char* pszHelpKey) {
    MessageDlgCall("ProblemDlg", &IToolkitPort::ProblemDlg, nString, pszArg1, pszArg2,
                   pszNoWarnKey, pszHelpKey);
}

void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2, const char* pszNoWarnKey,
             const char* pszHelpKey) {
    MessageDlgCall("InfoDlg", &IToolkitPort::InfoDlg, nString, pszArg1, pszArg2,
                   pszNoWarnKey, pszHelpKey);
}

void FileProblemDlg(const platform::FileException* pError, const char* pszFile) {
    // Must come first, since the name below may be read from the exception.
    if (!pError) return;
    std::string strName = pszFile ? pszFile : pError->Path();
    DebugLogF("FileProblemDlg  cause %d, file '%s'\n", static_cast<int>(pError->Cause()),
              strName.c_str());
    if (ZombieMode.load()) {
        DebugLogF("ZomMode: Skipping FileProblemDlg\n");
        return;
    }
    ToolkitPort()->FileProblemDlg(*pError, strName);
}

void ProblemDlgText(const std::string& strText) { ShowProblemDlg(strText); }
