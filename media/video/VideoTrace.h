#pragma once

// The webcam's trace lines: those beginning "WC:" belong to the transfer log (written only while
// it is on), every other line to the trace log.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/errors/LogFile.h"

inline void VideoTrace(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

inline void VideoTrace(const char* pszFormat, ...) {
    const bool bTransfer = std::strncmp(pszFormat, "WC:", 3) == 0;
    std::shared_ptr<CLogFile> pXfer = bTransfer ? XferLogFile() : nullptr;
    if (bTransfer && !pXfer) return;
    char szLine[1024];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(szLine, sizeof szLine, pszFormat, args);
    va_end(args);
    if (pXfer)
        pXfer->Write(szLine);
    else
        DebugLogText(szLine);
}
