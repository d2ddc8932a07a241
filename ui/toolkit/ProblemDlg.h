#pragma once

// The program-wide entry points of the problem, information and file-problem dialogs. Each
// call writes its line into the trace log first and shows nothing in the mode without user
// interface; the dialogs themselves are installed by the toolkit's windows. Until they are, a
// call only writes its line, as without a user interface.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/File.h"

struct CProblemDlgHooks {
    // String number, the two format arguments, the no-warn key and the help key (each may be
    // null); called after the log line, never in the mode without user interface.
    std::function<void(int32_t nString, const char* pszArg1, const char* pszArg2,
                       const char* pszNoWarnKey, const char* pszHelpKey)>
        m_fnProblemDlg;
    std::function<void(int32_t nString, const char* pszArg1, const char* pszArg2,
                       const char* pszNoWarnKey, const char* pszHelpKey)>
        m_fnInfoDlg;
    // The exception and the name to show (the caller's, else the exception's path).
    std::function<void(const platform::FileException& error, const std::string& strName)>
        m_fnFileProblemDlg;
};

CProblemDlgHooks SetProblemDlgHooks(CProblemDlgHooks hooks);

void ProblemDlg(int32_t nString, const char* pszArg1 = nullptr, const char* pszArg2 = nullptr,
                const char* pszNoWarnKey = nullptr, const char* pszHelpKey = nullptr);
// The help key is only written to the log.
void InfoDlg(int32_t nString, const char* pszArg1 = nullptr, const char* pszArg2 = nullptr,
             const char* pszNoWarnKey = nullptr, const char* pszHelpKey = nullptr);
// Nothing at all without an exception; pszFile, when given, is the name shown.
void FileProblemDlg(const platform::FileException* pError, const char* pszFile = nullptr);
// A problem dialog with a ready text (the file functions' problem-text hook of base, whose
// fallback is the trace log).
void ProblemDlgText(const std::string& strText);
