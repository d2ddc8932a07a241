#include "script/runtime/DynMemory.h"

#include <cstring>

#include "base/AppException.h"
#include "base/ErrorReport.h"
#include "base/LogFile.h"
#include "platform/Thread.h"
#include "script/runtime/StringHeader.h"

namespace {

constexpr const char* kModule = "mem";

size_t RoundUp(size_t n, size_t nStep) { return (n + nStep - 1) / nStep * nStep; }

// Makes room for nSize more bytes at the top: reserves the space on first use, then commits in
// 16 KB steps.
void DynGrow(RuntimeThread& thread, size_t nSize) {
    if (!thread.m_heapSpace.Reserved()) {
        thread.m_heapSpace = platform::CVirtualRange(thread.m_heapReserve);
        if (!thread.m_heapSpace.Reserved()) OutOfDynamicMemory(thread, 3, nSize, 0);
        if (!thread.m_heapSpace.Commit(kHeapFirstCommit)) OutOfDynamicMemory(thread, 4, nSize, 0);
        char* pStart = static_cast<char*>(thread.m_heapSpace.Base());
        thread.m_pHeapTop = pStart;
        thread.m_pHeapCommit = pStart + kHeapFirstCommit;
    }
    char* pStart = static_cast<char*>(thread.m_heapSpace.Base());
    size_t nUsed = size_t(thread.m_pHeapTop - pStart);
    if (nSize <= size_t(thread.m_pHeapCommit - thread.m_pHeapTop)) return;
    if (nSize > thread.m_heapSpace.Size() - nUsed) OutOfDynamicMemory(thread, 0, nSize, 0);
    size_t nCommit = RoundUp(nUsed + nSize, kHeapCommitStep);
    if (nCommit > thread.m_heapSpace.Size()) nCommit = thread.m_heapSpace.Size();
    if (!thread.m_heapSpace.Commit(nCommit)) OutOfDynamicMemory(thread, 1, nSize, nCommit);
    thread.m_pHeapCommit = pStart + nCommit;
}

}  // namespace

char* DynAllocString(RuntimeThread& thread, int32_t n) {
    if (n < 0) {
        AppMessageBox(".Dynamic String Memory request with negative value", kModule, 1414);
        RaiseAppException(kModule, 1415);
    }
    if (n == 0) return const_cast<char*>(EmptyString());
    uint32_t nSize = StringBlockSize(uint32_t(n));
    if (!thread.m_pHeapTop || nSize > size_t(thread.m_pHeapCommit - thread.m_pHeapTop))
        DynGrow(thread, nSize);
    char* pBlock = thread.m_pHeapTop;
    thread.m_pHeapTop += nSize;
    std::memcpy(pBlock, &nSize, sizeof nSize);
    int32_t nKind = kBlockString;
    std::memcpy(pBlock + 4, &nKind, sizeof nKind);
    char* pChars = pBlock + kBlockHeaderSize;
    pChars[n] = '\0';
    return pChars;
}

CStringSpan TextToSpan(const char* pszText) {
    size_t nLength = pszText ? std::strlen(pszText) : 0;
    if (nLength == 0) return {EmptyString(), 0};
    if (nLength > size_t(INT32_MAX)) nLength = size_t(INT32_MAX);
    char* pChars = DynAllocString(CurrentRuntimeThread(), int32_t(nLength));
    std::memcpy(pChars, pszText, nLength);
    return {pChars, uint32_t(nLength)};
}

void OutOfDynamicMemory(RuntimeThread& thread, uint32_t nCode, uintptr_t nInfo1, uintptr_t nInfo2) {
    auto Ptr = [](uintptr_t n) { return reinterpret_cast<void*>(n); };
    char* pStart = static_cast<char*>(thread.m_heapSpace.Base());
    char* pEnd = pStart ? pStart + thread.m_heapSpace.Size() : nullptr;
    // The collection lock and the second space do not exist before the collector; they print 0.
    DebugLogF("OoDM Info:: %p %p %p,\n%p %p,\n%p %p %p, %p %p %p\n", Ptr(nCode), Ptr(nInfo1),
              Ptr(nInfo2), Ptr(0), thread.m_pHeapTop, pStart, thread.m_pHeapCommit, pEnd, Ptr(0),
              Ptr(0), Ptr(0));
    if (nCode == 0 || !platform::IsMainThread()) {
        AppMessageBox(".Out of Dynamic Memory", kModule, 101);
        RaiseAppException(kModule, 102);
    }
    ExitSystem.store(1);
    AppMessageBox(".FatalAppError: Out of Dynamic Memory", kModule, 107);
    RaiseScriptException(kModule, 109);
}
