#pragma once

#include <cstddef>
#include <cstdint>

#include "base/AppException.h"

// Reading the stack and other memory that may not be readable, for the crash report. Every
// function here is async-signal-safe unless it says otherwise.

// The calling thread's stack, as recorded by RecordThreadStack; both 0 when unknown.
struct CStackBounds {
    uintptr_t m_nLow = 0;
    uintptr_t m_nHigh = 0;
};
// Records the calling thread's stack bounds. Not from a signal handler.
void RecordThreadStack();
void ForgetThreadStack();
CStackBounds ThreadStack();

// Copies nSize bytes from nAddress without faulting; false when some of them cannot be read.
bool SafeRead(uintptr_t nAddress, void* pBuf, size_t nSize);
// Copies a NUL-terminated text of at most nSize - 1 characters; false (and an empty text) when
// it cannot be read or has no end within that size. bTrusted allows a plain read where the
// host cannot read safely (the static file names of program exceptions).
bool SafeReadText(uintptr_t nAddress, char* pszBuf, size_t nSize, bool bTrusted);

// Fills the record's stack codes: from nSp up, every 64-bit word that is above 0x1024 and
// points into executable code that the module table resolves, at most kMaxStackCodes. The
// scan stays within the thread's stack; outside a signal handler it records the bounds of a
// thread that has none yet.
void CaptureStackCodes(CExceptionRecord& record, uintptr_t nSp, bool bInSignal);
