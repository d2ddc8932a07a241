#pragma once

#include <cstddef>
#include <cstdint>

// Reading the stack and other memory that may not be readable, for the crash report. Every
// function here is async-signal-safe unless it says otherwise.
namespace platform {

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
// Copies up to nWords stack words from nAddress and answers how many it copied; fewer stop at
// the first page that cannot be read. bOwnStack: the range lies in the calling thread's known
// stack, so where the host cannot read safely it is read directly.
size_t ReadStackWords(uintptr_t nAddress, uintptr_t* pWords, size_t nWords, bool bOwnStack);

}  // namespace platform
