#include "platform/process/StackMemory.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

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

size_t ReadStackWords(uintptr_t nAddress, uintptr_t* pWords, size_t nWords, bool bOwnStack) {
    ssize_t nRead = KernelRead(nAddress, pWords, nWords * sizeof(uintptr_t));
    if (nRead < 0 && KernelRefuses() && bOwnStack) {
        DirectCopy(nAddress, pWords, nWords);
        return nWords;
    }
    return nRead < 0 ? 0 : size_t(nRead) / sizeof(uintptr_t);
}

}  // namespace platform
