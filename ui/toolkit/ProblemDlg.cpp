/*
 * Logs requests for problem, information and file-problem dialogs, then passes them to the
 * installed hooks unless ZombieMode is set. The first two share one helper, while the file variant
 * has its own path because its hook takes different arguments. Logging comes before the mode
 * check, so skipped dialogs still leave a trace.
 */
#include "ui/toolkit/ProblemDlg.h"

#include "base/AppException.h"
#include "base/AppHooks.h"
#include "base/HookSet.h"
#include "base/LogFile.h"

namespace {

CHookSet<CProblemDlgHooks> g_set;

// Used for the log line only, since passing a null pointer to %s is undefined; the hooks still
// receive the original pointers, null included.
const char* OrNull(const char* psz) { return psz ? psz : "null"; }

using MessageDlg = std::function<void(int32_t, const char*, const char*, const char*, const char*)>
    CProblemDlgHooks::*;

// pMember selects the hook and pszName only labels the log, so the two must be kept matching at
// each call. For example, ProblemDlg(12, "a") logs: ProblemDlg 12 'a' 'null' 'null' 'null'.
void MessageDlgCall(const char* pszName, MessageDlg pMember, int32_t nString, const char* pszArg1,
                    const char* pszArg2, const char* pszNoWarnKey, const char* pszHelpKey) {
    DebugLogF("%s %d '%s' '%s' '%s' '%s'\n", pszName, nString, OrNull(pszArg1), OrNull(pszArg2),
              OrNull(pszNoWarnKey), OrNull(pszHelpKey));
    if (ZombieMode.load()) {
        DebugLogF("ZomMode: Skipping %s\n", pszName);
        return;
    }
    g_set.Run(pMember, nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
}

}  // namespace

CProblemDlgHooks SetProblemDlgHooks(CProblemDlgHooks hooks) { return g_set.Set(std::move(hooks)); }

void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                const char* pszNoWarnKey, const char* pszHelpKey) {
    MessageDlgCall("ProblemDlg", &CProblemDlgHooks::m_fnProblemDlg, nString, pszArg1, pszArg2,
                   pszNoWarnKey, pszHelpKey);
}

void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2, const char* pszNoWarnKey,
             const char* pszHelpKey) {
    MessageDlgCall("InfoDlg", &CProblemDlgHooks::m_fnInfoDlg, nString, pszArg1, pszArg2,
                   pszNoWarnKey, pszHelpKey);
}

void FileProblemDlg(const platform::FileException* pError, const char* pszFile) {
    if (!pError) return;
    // Only a null pszFile falls back to the exception's path; an empty string is kept as the name.
    std::string strName = pszFile ? pszFile : pError->Path();
    DebugLogF("FileProblemDlg  cause %d, file '%s'\n", static_cast<int>(pError->Cause()),
              strName.c_str());
    if (ZombieMode.load()) {
        DebugLogF("ZomMode: Skipping FileProblemDlg\n");
        return;
    }
    g_set.Run(&CProblemDlgHooks::m_fnFileProblemDlg, *pError, strName);
}

// Bypasses this file's hook set, log line and ZombieMode check; whatever ShowProblemDlg does
// applies instead.
void ProblemDlgText(const std::string& strText) { ShowProblemDlg(strText); }
