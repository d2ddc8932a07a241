#include "base/StackScan.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/ModuleTable.h"

namespace {

// Words that small are counts and flags, not code addresses.
constexpr int64_t kMinCodeWord = 0x1024;
// How far a scan reads when the thread's stack bounds are unknown.
constexpr size_t kUnboundedScan = 256 * 1024;
constexpr size_t kChunkWords = 64;
constexpr uintptr_t kGuardReach = 1024 * 1024;

__attribute__((tls_model("initial-exec"))) thread_local CStackBounds t_stack;

// The kernel copies for us, so an unreadable address fails instead of faulting.
ssize_t KernelRead(uintptr_t nAddress, void* pBuf, size_t nSize) {
    iovec local{pBuf, nSize};
    iovec remote{reinterpret_cast<void*>(nAddress), nSize};
    return syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0);
}

// Where the kernel refuses to copy (a sandbox), the thread's own known stack is read directly.
// Neighbouring frames hold the sanitizer's poisoned red zones; reading them here is intended.
__attribute__((no_sanitize("address"))) void DirectCopy(uintptr_t nAddress, uintptr_t* pWords,
                                                        size_t nWords) {
    const volatile uintptr_t* pSource = reinterpret_cast<const volatile uintptr_t*>(nAddress);
    for (size_t i = 0; i < nWords; ++i) pWords[i] = pSource[i];
}

bool KernelRefuses() { return errno == EPERM || errno == ENOSYS || errno == EACCES; }

}  // namespace

void RecordThreadStack() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* pLow = nullptr;
    size_t nSize = 0;
    if (pthread_attr_getstack(&attr, &pLow, &nSize) == 0) {
        t_stack.m_nLow = reinterpret_cast<uintptr_t>(pLow);
        t_stack.m_nHigh = t_stack.m_nLow + nSize;
    }
    pthread_attr_destroy(&attr);
}

void ForgetThreadStack() { t_stack = {}; }

CStackBounds ThreadStack() { return t_stack; }

bool SafeRead(uintptr_t nAddress, void* pBuf, size_t nSize) {
    return KernelRead(nAddress, pBuf, nSize) == ssize_t(nSize);
}

bool SafeReadText(uintptr_t nAddress, char* pszBuf, size_t nSize, bool bTrusted) {
    if (!nSize) return false;
    pszBuf[0] = 0;
    if (!nAddress) return false;
    ssize_t nRead = KernelRead(nAddress, pszBuf, nSize - 1);
    if (nRead < 0 && KernelRefuses() && bTrusted) {
        size_t nLen = strnlen(reinterpret_cast<const char*>(nAddress), nSize - 1);
        memcpy(pszBuf, reinterpret_cast<const char*>(nAddress), nLen);
        pszBuf[nLen] = 0;
        return true;
    }
    // A partial read stops at the first page that cannot be read.
    if (nRead <= 0) return false;
    if (!memchr(pszBuf, 0, size_t(nRead))) {
        pszBuf[0] = 0;
        return false;
    }
    return true;
}

void CaptureStackCodes(CExceptionRecord& record, uintptr_t nSp, bool bInSignal) {
    record.m_nStackCodes = 0;
    if (!bInSignal) EnsureModuleTable();
    CStackBounds bounds = t_stack;
    if (!bounds.m_nHigh && !bInSignal) {
        RecordThreadStack();
        bounds = t_stack;
    }
    // After a stack overflow the stack pointer lies in the guard area below the stack.
    if (bounds.m_nHigh && nSp < bounds.m_nLow && bounds.m_nLow - nSp <= kGuardReach)
        nSp = bounds.m_nLow;
    bool bKnown = bounds.m_nHigh && nSp >= bounds.m_nLow && nSp < bounds.m_nHigh;
    uintptr_t nPos = (nSp + sizeof(uintptr_t) - 1) & ~uintptr_t(sizeof(uintptr_t) - 1);
    uintptr_t nEnd = bKnown ? bounds.m_nHigh : nPos + kUnboundedScan;
    uintptr_t aWords[kChunkWords];
    while (nPos < nEnd && record.m_nStackCodes < kMaxStackCodes) {
        size_t nWords = std::min<size_t>(kChunkWords, (nEnd - nPos) / sizeof(uintptr_t));
        if (!nWords) break;
        ssize_t nRead = KernelRead(nPos, aWords, nWords * sizeof(uintptr_t));
        if (nRead < 0 && KernelRefuses() && bKnown) {
            DirectCopy(nPos, aWords, nWords);
        } else if (nRead < ssize_t(sizeof(uintptr_t))) {
            break;
        } else {
            nWords = size_t(nRead) / sizeof(uintptr_t);
        }
        for (size_t i = 0; i < nWords && record.m_nStackCodes < kMaxStackCodes; ++i) {
            uintptr_t nWord = aWords[i];
            uint32_t nSection = 0, nOffset = 0;
            if (int64_t(nWord) <= kMinCodeWord || !IsCodeAddress(nWord)) continue;
            if (!FindAddressModule(nWord, nSection, nOffset)) continue;
            record.m_aStackCodes[record.m_nStackCodes++] = nWord;
        }
        nPos += nWords * sizeof(uintptr_t);
    }
}
