#include "script/runtime/DynMemory.h"

#include <algorithm>
#include <cstring>

#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/threads/Thread.h"
#include "script/runtime/StringHeader.h"

namespace {

constexpr const char* kModule = "mem";

size_t RoundUp(size_t n, size_t nStep) { return (n + nStep - 1) / nStep * nStep; }

void WriteBlockHeader(char* pBlock, uint32_t nSize, int32_t nKind) {
    std::memcpy(pBlock, &nSize, sizeof nSize);
    std::memcpy(pBlock + 4, &nKind, sizeof nKind);
}

// A heap space is backed by large pages from here on.
constexpr size_t kHeapLargePagesFrom = size_t(4) << 20;

// Commits space from its start up to nBytes (at most its reserve).
bool CommitSpace(CHeapSpace& space, size_t nBytes) {
    nBytes = std::min(nBytes, space.m_range.Size());
    if (nBytes <= space.Committed()) return true;
    // A heap past a few megabytes (a large array, many strings) takes large pages beyond them:
    // filling 32 MB of fresh 4 KB pages cost more than the script's own work. Small heaps, one
    // per script thread, stay on small pages.
    if (nBytes > kHeapLargePagesFrom && space.Committed() <= kHeapLargePagesFrom)
        (void)space.m_range.AdviseLargePages(kHeapLargePagesFrom);
    if (!space.m_range.Commit(nBytes)) return false;
    space.m_pCommit = space.Start() + nBytes;
    return true;
}

// The second space a collection copies into, reserved and committed as far as the current one;
// false, with nothing changed, when the host has no address space left for it.
bool OtherSpaceReady(RuntimeThread& thread) {
    if (thread.m_heapOther.Reserved()) return true;
    CHeapSpace space;
    space.m_range = platform::CVirtualRange(thread.m_heapReserve);
    if (!space.Reserved()) return false;
    size_t nCommit = std::min(thread.m_heap.Committed(), space.m_range.Size());
    if (!space.m_range.Commit(nCommit)) return false;
    space.m_pCommit = space.Start() + nCommit;
    thread.m_heapOther = std::move(space);
    return true;
}

// Commits the current space up to nTarget for a request of nSize bytes, and the other space, when
// there is one, as far. Only a request the host leaves no room for fails (code 1): the spare
// beyond it is policy, and an other space the host will not grow is given up rather than left
// smaller than the current one (the next collection takes it anew, or the heap grows in place).
void CommitSpaces(RuntimeThread& thread, size_t nSize, size_t nTarget) {
    if (!CommitSpace(thread.m_heap, nTarget) &&
        nSize > size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop))
        OutOfDynamicMemory(thread, 1, nSize, nTarget);
    if (thread.m_heapOther.Reserved() &&
        !CommitSpace(thread.m_heapOther, thread.m_heap.Committed()))
        DynVirtualFree(thread);
}

// Makes room for a block of nSize bytes at the top: creates the first space, commits more while
// collection is locked, otherwise collects and then keeps at least 64 KB free.
void DynGrow(RuntimeThread& thread, size_t nSize) {
    CHeapSpace& heap = thread.m_heap;
    if (!heap.Reserved()) {
        heap.m_range = platform::CVirtualRange(thread.m_heapReserve);
        if (!heap.Reserved()) OutOfDynamicMemory(thread, 3, nSize, thread.m_heapReserve);
        heap.m_pCommit = heap.Start();
        if (!CommitSpace(heap, kHeapFirstCommit)) OutOfDynamicMemory(thread, 4, nSize, 0);
        thread.m_pHeapTop = heap.Start();
        if (nSize <= size_t(heap.m_pCommit - thread.m_pHeapTop)) return;
    }
    auto Used = [&] { return size_t(thread.m_pHeapTop - thread.m_heap.Start()); };
    auto Reserve = [&] { return thread.m_heap.m_range.Size(); };
    // Without a second space (script threads took the address space) the heap grows in place
    // as while collection is locked: nothing moves, and only a full reserve is fatal.
    if (thread.m_nCollectLock != 0 || !OtherSpaceReady(thread)) {
        if (nSize > Reserve() - Used()) OutOfDynamicMemory(thread, 0, nSize, Used());
        CommitSpaces(thread, nSize, RoundUp(Used() + nSize, kHeapCommitStep));
        return;
    }
    DynCollectNow(thread);
    size_t nTarget = RoundUp(Used() + nSize + kHeapFreeAfterCollect, kHeapFreeAfterCollect);
    if (nTarget <= thread.m_heap.Committed()) return;
    if (nTarget > Reserve()) {
        if (nSize > Reserve() - Used()) OutOfDynamicMemory(thread, 0, nSize, Used());
        nTarget = Reserve();
    }
    CommitSpaces(thread, nSize, RoundUp(nTarget, kHeapCommitStep));
}

// The bump: a block of nSize bytes (a multiple of 8) at the top, its header written.
char* AllocBlock(RuntimeThread& thread, size_t nSize, int32_t nKind) {
    if (!thread.m_pHeapTop || nSize > size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop))
        DynGrow(thread, nSize);
    char* pBlock = thread.m_pHeapTop;
    thread.m_pHeapTop += nSize;
    WriteBlockHeader(pBlock, uint32_t(nSize), nKind);
    return pBlock + kBlockHeaderSize;
}

}  // namespace

char* DynAllocString(RuntimeThread& thread, int32_t n) {
    if (n < 0) {
        AppMessageBox(".Dynamic String Memory request with negative value", kModule, 1414);
        RaiseAppException(kModule, 1415);
    }
    if (n == 0) return const_cast<char*>(EmptyString());
    char* pChars = AllocBlock(thread, StringBlockSize(uint32_t(n)), kBlockString);
    pChars[n] = '\0';
    return pChars;
}

char* DynTryAllocString(RuntimeThread& thread, int32_t n) {
    if (n <= 0) return n == 0 ? const_cast<char*>(EmptyString()) : nullptr;
    size_t nSize = StringBlockSize(uint32_t(n));
    if (!thread.m_pHeapTop || nSize > size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop))
        return nullptr;
    char* pChars = AllocBlock(thread, nSize, kBlockString);
    pChars[n] = '\0';
    return pChars;
}

ArrayHead* DynAllocArray(RuntimeThread& thread, uint32_t n) {
    uint32_t nCapacity = n > UINT32_MAX - kArrayCapacityStep ? n : ArrayCapacityFor(n);
    auto* pHead =
        reinterpret_cast<ArrayHead*>(AllocBlock(thread, ArrayBlockSize(nCapacity), kBlockArray));
    pHead->m_nCount = n;
    pHead->m_nCapacity = nCapacity;
    pHead->m_pElements = reinterpret_cast<CPoly*>(pHead + 1);
    // The collector reads every element in use, so none may hold an old block's bytes.
    std::fill_n(pHead->m_pElements, n, CPoly{});
    return pHead;
}

CPoly* DynAllocValues(RuntimeThread& thread, uint32_t nBytes) {
    nBytes = std::max<uint32_t>(nBytes / kValueSize, 1) * kValueSize;
    auto* pValues = reinterpret_cast<CPoly*>(
        AllocBlock(thread, kBlockHeaderSize + size_t(nBytes), kBlockValues));
    std::fill_n(pValues, nBytes / kValueSize, CPoly{});
    return pValues;
}

float* DynAllocVectorRaw(RuntimeThread& thread) {
    return reinterpret_cast<float*>(AllocBlock(thread, kVectorBlockSize, kBlockVector));
}

float* DynAllocVector(RuntimeThread& thread) {
    float* pXYZ = DynAllocVectorRaw(thread);
    std::fill_n(pXYZ, 4, 0.0f);
    return pXYZ;
}

uint64_t* DynAllocCell(RuntimeThread& thread) {
    auto* pCell = reinterpret_cast<uint64_t*>(AllocBlock(thread, kCellBlockSize, kBlockCell));
    *pCell = 0;
    return pCell;
}

void* DynAllocRaw(RuntimeThread& thread, size_t nDataBytes, int32_t nKind) {
    return AllocBlock(thread, kBlockHeaderSize + RoundUp(std::max<size_t>(nDataBytes, 8), 8),
                      nKind);
}

void DynReserve(RuntimeThread& thread, size_t nBytes) {
    if (thread.m_nCollectLock != 0) return;
    nBytes = RoundUp(nBytes, 8);
    if (!thread.m_pHeapTop || nBytes > size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop))
        DynGrow(thread, nBytes);
}

void DynCollect(RuntimeThread& thread) {
    // A collection with no space to copy into is left for later, not a fatal error.
    if (thread.m_nCollectLock == 0 && thread.m_heap.Reserved() && OtherSpaceReady(thread))
        DynCollectNow(thread);
}

void CollectLock(RuntimeThread& thread) { ++thread.m_nCollectLock; }

void CollectUnlock(RuntimeThread& thread) {
    if (thread.m_nCollectLock > 0) --thread.m_nCollectLock;
}

void DynShrinkStringRT(RuntimeThread& thread, CStringSpan& span, uint32_t m) {
    if (m >= span.m_nLength) return;
    if (m == 0) {
        span = {EmptyString(), 0};
        return;
    }
    char* pChars = const_cast<char*>(span.m_pChars);
    pChars[m] = '\0';
    span.m_nLength = m;
    if (StringHeader(pChars) != kStringHeap) return;
    char* pBlock = pChars - kBlockHeaderSize;
    uint32_t nSize;
    std::memcpy(&nSize, pBlock, sizeof nSize);
    // Only the last block can give its tail back; any other keeps its size, so that whatever
    // else refers to it survives whole.
    if (pBlock + nSize != thread.m_pHeapTop) return;
    uint32_t nNewSize = StringBlockSize(m);
    std::memcpy(pBlock, &nNewSize, sizeof nNewSize);
    thread.m_pHeapTop = pBlock + nNewSize;
}

void DynShrinkString(CStringSpan& span, uint32_t m) {
    DynShrinkStringRT(CurrentRuntimeThread(), span, m);
}

int32_t DynMemInfo(int32_t n) {
    const RuntimeThread& thread = CurrentRuntimeThread();
    auto Clip = [](size_t nBytes) { return int32_t(std::min<size_t>(nBytes, INT32_MAX)); };
    switch (n) {
        case 0:
            return thread.m_heap.Reserved()
                       ? Clip(size_t(thread.m_pHeapTop - thread.m_heap.Start()))
                       : 0;
        case 1:
            return Clip(thread.m_heap.Committed());
        case 2:
            return Clip(thread.m_heap.m_range.Size());
        case 3:
            return Clip(thread.m_heapOther.Committed());
        case 4:
            return Clip(thread.m_heapOther.m_range.Size());
        default:
            return -1;
    }
}

void DynAddRoot(CPoly* pValue) {
    std::vector<CPoly*>& roots = CurrentRuntimeThread().m_registeredRoots;
    if (roots.size() == roots.capacity()) roots.reserve(roots.size() + 32);
    roots.push_back(pValue);
}

void DynRemoveRoot(CPoly* pValue) {
    std::vector<CPoly*>& roots = CurrentRuntimeThread().m_registeredRoots;
    auto it = std::find(roots.begin(), roots.end(), pValue);
    if (it != roots.end()) roots.erase(it);
}

void DynVirtualFree(RuntimeThread& thread) {
    CHeapSpace& other = thread.m_heapOther;
    if (!other.Reserved()) return;
    if (Debugger.load() != 0 && ShowInternal != 0)
        DebugLogF("DynVirtualFree() 0x%p (%d)\n", static_cast<void*>(other.Start()),
                  int(other.Committed()));
    other.m_range.Release();
    other.m_pCommit = nullptr;
}

namespace {

// The other space made anew at nSize and committed as far as the current one, ready for the
// collection that moves the heap into it: false, with the heap as it was, when the host cannot
// give it.
bool PrepareOtherSpace(RuntimeThread& thread, size_t nSize) {
    DynVirtualFree(thread);
    CHeapSpace space;
    space.m_range = platform::CVirtualRange(nSize);
    if (!space.Reserved()) return false;
    size_t nCommit = std::min(thread.m_heap.Committed(), space.m_range.Size());
    if (!space.m_range.Commit(nCommit)) return false;
    space.m_pCommit = space.Start() + nCommit;
    thread.m_heapOther = std::move(space);
    return true;
}

}  // namespace

size_t DynSetReserve(RuntimeThread& thread, size_t nSize) {
    if (thread.m_nCollectLock != 0) return 0;
    size_t nOld = thread.m_heap.Reserved() ? thread.m_heap.m_range.Size() : 0;
    if (nSize == 0) return nOld;
    size_t nNew = RoundUp(nSize, kHeapReserveStep);
    if (nNew == nOld) return nOld;
    if (!thread.m_heap.Reserved()) {
        // Asked of the host now, so that a size it cannot give is refused here and not at the
        // first allocation.
        if (!platform::CVirtualRange(nNew).Reserved()) return kDynReserveRefused;
        thread.m_heapReserve = nNew;
        return nOld;
    }
    // What survives a collection must fit the new space: learn it at the old size first.
    if (size_t(thread.m_pHeapTop - thread.m_heap.Start()) > nNew) {
        if (!PrepareOtherSpace(thread, thread.m_heap.m_range.Size())) return kDynReserveRefused;
        DynCollectNow(thread);
        nNew = std::max(nNew, RoundUp(size_t(thread.m_pHeapTop - thread.m_heap.Start()),
                                      kHeapReserveStep));
    }
    if (!PrepareOtherSpace(thread, nNew)) return kDynReserveRefused;
    thread.m_heapReserve = nNew;
    DynCollectNow(thread);
    DynVirtualFree(thread);
    return nOld;
}

bool DynReserveFirstSpace(RuntimeThread& thread) {
    if (thread.m_heap.Reserved()) return true;
    CHeapSpace space;
    space.m_range = platform::CVirtualRange(thread.m_heapReserve);
    if (!space.Reserved()) return false;
    space.m_pCommit = space.Start();
    if (!CommitSpace(space, kHeapFirstCommit)) return false;
    thread.m_heap = std::move(space);
    thread.m_pHeapTop = thread.m_heap.Start();
    return true;
}

void DynFreeSpaces(RuntimeThread& thread) {
    DynVirtualFree(thread);
    thread.m_heap.m_range.Release();
    thread.m_heap.m_pCommit = nullptr;
    thread.m_pHeapTop = nullptr;
}

void DynMemExit(RuntimeThread& thread) {
    DynFreeSpaces(thread);
    std::vector<CPoly*>().swap(thread.m_registeredRoots);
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
    auto End = [](const CHeapSpace& space) {
        return space.Reserved() ? static_cast<void*>(space.ReserveEnd()) : nullptr;
    };
    const CHeapSpace& heap = thread.m_heap;
    const CHeapSpace& other = thread.m_heapOther;
    thread.m_nHeapFailure = int32_t(nCode);
    DebugLogF("OoDM Info:: %p %p %p,\n%p %p,\n%p %p %p, %p %p %p\n", Ptr(nCode), Ptr(nInfo1),
              Ptr(nInfo2), Ptr(uintptr_t(thread.m_nCollectLock)), thread.m_pHeapTop,
              static_cast<void*>(heap.Start()), static_cast<void*>(heap.m_pCommit), End(heap),
              static_cast<void*>(other.Start()), static_cast<void*>(other.m_pCommit), End(other));
    if (nCode == 0 || !platform::IsMainThread()) {
        AppMessageBox(".Out of Dynamic Memory", kModule, 101);
        RaiseAppException(kModule, 102);
    }
    // The main thread cannot end as a script thread does, and the host gave its heap no memory:
    // the program ends, with its crash report and through its exit steps, not by an abort.
    AppMessageBox(".FatalAppError: Out of Dynamic Memory", kModule, 107);
    RaiseProgramEnd(kModule, 109);
}
