// The copying collector of the value heap. Precise: it follows only the thread's roots (value
// stack, GLOBAL page, global dictionary, registered roots and CPolyRoot chain) and the values
// inside the blocks it copies. Breadth-first (Cheney): the copied blocks themselves are the
// queue, so nesting never recurses on the native stack.
#include <algorithm>
#include <cstring>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "script/runtime/AllocatedStrings.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/host/ComDispatch.h"

namespace {

constexpr const char* kModule = "mem";


uint32_t ReadSize(const char* pBlock) {
    uint32_t nSize;
    std::memcpy(&nSize, pBlock, sizeof nSize);
    return nSize;
}

int32_t ReadKind(const char* pBlock) {
    int32_t nKind;
    std::memcpy(&nKind, pBlock + 4, sizeof nKind);
    return nKind;
}

class CCollector {
public:
    CCollector(char* pFromStart, char* pFromTop, char* pToStart, char* pToEnd,
               CAllocatedStringWatch& watch)
        : m_watch(watch),
          m_pFromStart(pFromStart),
          m_pFromTop(pFromTop),
          m_pToStart(pToStart),
          m_pToEnd(pToEnd),
          m_pAlloc(pToStart) {}

    // Moves the block v refers to, if it is one of the old space, and points v at its copy.
    void ScanValue(CPoly& v) {
        if ((v.m_nTag & kPolyPointerBearing) == 0) return;
        char* pData = reinterpret_cast<char*>(uintptr_t(v.m_nWord1));
        // Static strings and blocks, allocated strings, null payloads of zeroed values and
        // anything already moved lie outside the old space's used part.
        if (pData < m_pFromStart + kBlockHeaderSize || pData >= m_pFromTop) {
            // Freed allocated strings are released only once no collection meets them.
            if (v.m_nTag == kPolyString && m_watch.Active()) m_watch.Note(pData);
            return;
        }
        char* pBlock = pData - kBlockHeaderSize;
        int32_t nKind = ReadKind(pBlock);
        if (nKind < 0) {
            if (nKind >= kBlockForwarded) std::memcpy(&v.m_nWord1, pData, sizeof v.m_nWord1);
            return;
        }
        char* pNew = Copy(pBlock, nKind);
        int32_t nForwarded = kBlockForwarded;
        std::memcpy(pBlock + 4, &nForwarded, sizeof nForwarded);
        uint64_t nNew = uint64_t(reinterpret_cast<uintptr_t>(pNew));
        std::memcpy(pData, &nNew, sizeof nNew);
        v.m_nWord1 = nNew;
    }

    void ScanRange(CPoly* pValues, size_t nCount) {
        for (size_t i = 0; i < nCount; ++i) ScanValue(pValues[i]);
    }

    // Walks the copies in the order they were made and scans the values inside them; new
    // copies join the end of the walk.
    void ScanCopies() {
        for (char* pScan = m_pToStart; pScan < m_pAlloc;) {
            uint32_t nSize = ReadSize(pScan);
            int32_t nKind = ReadKind(pScan);
            char* pData = pScan + kBlockHeaderSize;
            if (nKind == kBlockArray) {
                auto* pHead = reinterpret_cast<ArrayHead*>(pData);
                ScanRange(pHead->m_pElements, pHead->m_nCount);
            } else if (nKind == kBlockValues) {
                ScanRange(reinterpret_cast<CPoly*>(pData), (nSize - kBlockHeaderSize) / kValueSize);
            }
            pScan += nSize;
        }
    }

    char* Alloc() const { return m_pAlloc; }

private:
    // The copy of a block at the allocation point; returns its data address. Every block is
    // copied by its own size word (never by a referring value's length), except arrays, which
    // shed half their spare places and take their elements inline.
    char* Copy(char* pBlock, int32_t nKind) {
        char* pNewBlock = m_pAlloc;
        if (nKind == kBlockArray) {
            ArrayHead head;
            std::memcpy(&head, pBlock + kBlockHeaderSize, sizeof head);
            uint32_t nCapacity = ShrunkCapacity(head.m_nCount, head.m_nCapacity);
            size_t nSize = ArrayBlockSize(nCapacity);
            Claim(nSize);
            uint32_t nSize32 = uint32_t(nSize);
            std::memcpy(pNewBlock, &nSize32, sizeof nSize32);
            std::memcpy(pNewBlock + 4, &nKind, sizeof nKind);
            auto* pNewHead = reinterpret_cast<ArrayHead*>(pNewBlock + kBlockHeaderSize);
            pNewHead->m_nCount = head.m_nCount;
            pNewHead->m_nCapacity = nCapacity;
            pNewHead->m_pElements = reinterpret_cast<CPoly*>(pNewHead + 1);
            if (head.m_nCount != 0)
                std::memcpy(pNewHead->m_pElements, head.m_pElements, kValueSize * head.m_nCount);
        } else {
            uint32_t nSize = ReadSize(pBlock);
            Claim(nSize);
            std::memcpy(pNewBlock, pBlock, nSize);
        }
        return pNewBlock + kBlockHeaderSize;
    }

    void Claim(size_t nSize) {
        // Live data never exceeds what the old space held, and both spaces are committed alike.
        if (nSize > size_t(m_pToEnd - m_pAlloc)) RaiseAppException(kModule, 300);
        m_pAlloc += nSize;
    }

    CAllocatedStringWatch& m_watch;
    char* m_pFromStart;
    char* m_pFromTop;
    char* m_pToStart;
    char* m_pToEnd;
    char* m_pAlloc;
};

// After the copies: keeps the reached cells that hold an object (at their new places), releases
// the objects of the cells nothing reached, and drops the rest.
void SweepComRegister(RuntimeThread& thread, char* pFromStart, char* pFromTop) {
    size_t nKept = 0;
    for (uint64_t* pCell : thread.m_comRefs) {
        char* pData = reinterpret_cast<char*>(pCell);
        bool bOld = pData >= pFromStart + kBlockHeaderSize && pData < pFromTop;
        if (bOld && ReadKind(pData - kBlockHeaderSize) == kBlockForwarded) {
            uint64_t nNew;
            std::memcpy(&nNew, pData, sizeof nNew);
            pCell = reinterpret_cast<uint64_t*>(uintptr_t(nNew));
            if (*pCell != 0) thread.m_comRefs[nKept++] = pCell;
        } else if (bOld) {
            if (*pCell != 0) ComReleaseObject(*pCell);
        }
    }
    thread.m_comRefs.resize(nKept);
}

}  // namespace

void DynCollectNow(RuntimeThread& thread) {
    if (!thread.m_heap.Reserved()) return;
    CHeapSpace& other = thread.m_heapOther;
    if (!other.Reserved()) {
        other.m_range = platform::CVirtualRange(thread.m_heapReserve);
        if (!other.Reserved()) OutOfDynamicMemory(thread, 10, thread.m_heapReserve, 0);
        other.m_pCommit = other.Start();
        size_t nCommit = std::min(thread.m_heap.Committed(), other.m_range.Size());
        if (!other.m_range.Commit(nCommit)) OutOfDynamicMemory(thread, 11, nCommit, 0);
        other.m_pCommit = other.Start() + nCommit;
    }
    std::swap(thread.m_heap, thread.m_heapOther);
    char* pFromStart = thread.m_heapOther.Start();
    char* pFromTop = thread.m_pHeapTop;
    CAllocatedStringWatch watch(thread);
    CCollector collector(pFromStart, pFromTop, thread.m_heap.Start(), thread.m_heap.m_pCommit,
                         watch);

    thread.m_pszPhase = "CollectLocal";
    for (CPoly* pSlot = thread.m_pStackMark; pSlot && pSlot < thread.m_pStackTop; ++pSlot) {
        // Frame-header slots carry bit 31 in their tag and hold no value.
        if ((pSlot->m_nTag & 0x80000000u) == 0) collector.ScanValue(*pSlot);
    }
    thread.m_pszPhase = "CollectGlobal";
    if (thread.m_pGlobalPage) collector.ScanRange(thread.m_pGlobalPage, kGlobalSlots);
    if (thread.m_pDictGlobalValues)
        collector.ScanRange(thread.m_pDictGlobalValues, thread.m_nDictGlobals);
    thread.m_pszPhase = "CollectReg";
    for (CPoly* pRoot : thread.m_registeredRoots) collector.ScanValue(*pRoot);
    for (CPolyRoot* pRoot = thread.m_pRootChain; pRoot; pRoot = pRoot->NextRoot())
        collector.ScanValue(pRoot->Value());
    collector.ScanCopies();

    thread.m_pszPhase = "CollectComReg";
    thread.m_pHeapTop = collector.Alloc();
    SweepComRegister(thread, pFromStart, pFromTop);
    watch.Finish();
    ++thread.m_nCollections;
    thread.m_pszPhase = nullptr;
}

void DynRegisterComCell(RuntimeThread& thread, uint64_t* pCell) {
    if (thread.m_comRefs.size() >= kComRegisterSize) {
        AppMessageBox("ComRegister Overflow", kModule, 1500);
        RaiseAppException(kModule, 1501);
    }
    if (thread.m_comRefs.capacity() == 0) thread.m_comRefs.reserve(kComRegisterSize);
    thread.m_comRefs.push_back(pCell);
}


CPolyRoot::CPolyRoot(RuntimeThread& thread, CPoly value)
    : m_thread(thread), m_value(value), m_pNext(thread.m_pRootChain) {
    if (m_pNext) m_pNext->m_pPrev = this;
    thread.m_pRootChain = this;
}

CPolyRoot::~CPolyRoot() {
    if (m_pPrev)
        m_pPrev->m_pNext = m_pNext;
    else
        m_thread.m_pRootChain = m_pNext;
    if (m_pNext) m_pNext->m_pPrev = m_pPrev;
}
