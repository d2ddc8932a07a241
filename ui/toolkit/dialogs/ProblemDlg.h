#pragma once

// The program-wide entry points of the problem, information and file-problem dialogs. Each
// call writes its line into the trace log first and shows nothing in the mode without user
// interface; the dialogs themselves are the toolkit port's (its windows). Until they are
// installed, a call only writes its line, as without a user interface.
#include <cstdint>
#include <string>

#include "platform/files/File.h"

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
