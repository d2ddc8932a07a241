#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/VirtualMemory.h"
#include "script/runtime/MachineLayout.h"

class CPolyRoot;

// One of the two spaces of a thread's value heap: a reserved range committed from its start.
struct CHeapSpace {
    platform::CVirtualRange m_range;
    char* m_pCommit = nullptr;  // end of the committed part

    bool Reserved() const { return m_range.Reserved(); }
    char* Start() const { return static_cast<char*>(m_range.Base()); }
    char* ReserveEnd() const { return Start() + m_range.Size(); }
    size_t Committed() const { return Reserved() ? size_t(m_pCommit - Start()) : 0; }
};

// The GLOBAL page of a thread holds this many values.
inline constexpr uint32_t kGlobalSlots = 341;
// At most this many COM cells are listed per thread.
inline constexpr uint32_t kComRegisterSize = 1024;

// The per-thread record of the script runtime. So far it holds the scratch text buffer of value
// texts, the thread's value heap and the roots its collector follows; entries and TRY records
// join it with the machine, which also fills the root fields.
struct RuntimeThread {
    static constexpr size_t kScratchSize = 256;

    RuntimeThread() = default;
    RuntimeThread(const RuntimeThread&) = delete;
    RuntimeThread& operator=(const RuntimeThread&) = delete;

    char m_scratch[kScratchSize] = {};

    // The value heap. Allocation bumps m_pHeapTop in m_heap; a collection copies what is live
    // into m_heapOther and swaps the two. Both are committed to the same size.
    size_t m_heapReserve = kHeapReserve;  // bytes reserved for each space
    CHeapSpace m_heap;
    CHeapSpace m_heapOther;
    char* m_pHeapTop = nullptr;
    uint32_t m_nCollections = 0;
    // While non-zero, allocations grow the heap instead of collecting.
    int32_t m_nCollectLock = 0;
    // The collector phase in progress, for crash reports; null between collections.
    const char* m_pszPhase = nullptr;
    // The code of the last heap failure reported, -1 for none.
    int32_t m_nHeapFailure = -1;

    // Roots. The value stack's live slots run from the stack mark up to (not including) its top;
    // frame-header slots (tag bit 31) among them are skipped.
    CPoly* m_pStackMark = nullptr;
    CPoly* m_pStackTop = nullptr;
    CPoly* m_pGlobalPage = nullptr;  // kGlobalSlots values, or null
    CPoly* m_pDictGlobalValues = nullptr;
    uint32_t m_nDictGlobals = 0;
    // Addresses of values native code keeps for long (DynAddRoot), and the chain of CPolyRoot.
    std::vector<CPoly*> m_registeredRoots;
    CPolyRoot* m_pRootChain = nullptr;

    // The COM register: cells whose automation objects are released when nothing reaches them.
    std::vector<uint64_t*> m_comRefs;
};

// The calling thread's record; made on first use and released, heap included, when the thread
// ends.
RuntimeThread& CurrentRuntimeThread();
