#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/sync/IndexMap.h"
#include "platform/process/VirtualMemory.h"
#include "script/runtime/MachineLayout.h"

class CPolyRoot;
union CCell;
struct CScriptThreadControl;

// Native entries made while script code runs are saved this deep; one more is refused.
inline constexpr uint32_t kMaxSavedEntries = 16;
// TRY records per entry level, and the levels (the first entry or a thread's top level is level
// 1, then one per saved entry).
inline constexpr uint32_t kTryRecordsPerLevel = 21;
inline constexpr uint32_t kTryLevels = kMaxSavedEntries + 1;

// An active TRY: where the stack and frame stood, and the catch cell.
struct CTryRecord {
    CPoly* m_pStack;
    CPoly* m_pFrame;
    const CCell* m_pCatch;
};
static_assert(sizeof(CTryRecord) == 24);

// The interrupted level of a native entry: its entry frame and the stack mark at the entry.
struct CSavedEntry {
    CPoly* m_pFrame;
    CPoly* m_pStackMark;
};

// One of the two spaces of a thread's value heap: a reserved range committed from its start.
struct CHeapSpace {
    platform::CVirtualRange m_range;
    char* m_pCommit = nullptr;  // end of the committed part

    bool Reserved() const { return m_range.Reserved(); }
    char* Start() const { return static_cast<char*>(m_range.Base()); }
    char* ReserveEnd() const { return Start() + m_range.Size(); }
    size_t Committed() const { return Reserved() ? size_t(m_pCommit - Start()) : 0; }
};

// The profile of a thread's script routines, keyed by the atom of a routine's name: calls, and
// the sum of time-stamp-counter ticks spent in the routine's own code (modulo 2^32).
struct CProfileTables {
    CIndexMap m_calls;
    CIndexMap m_ticks;
};

// The GLOBAL page of a thread holds this many values.
inline constexpr uint32_t kGlobalSlots = 341;
// At most this many COM cells are listed per thread.
inline constexpr uint32_t kComRegisterSize = 1024;

// The per-thread record of the script runtime: the scratch text buffer of value texts, the value
// heap and the roots its collector follows, and the machine's state (value stack, native entry
// nesting, error location, GLOBAL page, TRY area, exit hook, suspend requests).
struct RuntimeThread {
    static constexpr size_t kScratchSize = 256;

    RuntimeThread();
    ~RuntimeThread();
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
    // The global dictionary's keys (0 for a deleted entry) and the store of its values, which
    // m_pDictGlobalValues addresses; both grow by 128 entries.
    std::vector<uint16_t> m_dictGlobalKeys;
    std::vector<CPoly> m_dictGlobalStore;
    // Addresses of values native code keeps for long (DynAddRoot), and the chain of CPolyRoot.
    std::vector<CPoly*> m_registeredRoots;
    CPolyRoot* m_pRootChain = nullptr;

    // The COM register: cells whose automation objects are released when nothing reaches them.
    std::vector<uint64_t*> m_comRefs;

    // The machine. Set up by NewRuntimeThread, torn down by SimThreadEnd.
    bool m_bMachine = false;
    platform::CVirtualRange m_valueStack;
    CPoly* m_pStackLimit = nullptr;  // lowest usable slot
    CPoly* m_pStackLow = nullptr;    // lowest position reached so far
    std::unique_ptr<CPoly[]> m_pGlobalStore;
    uint32_t m_nSerial = 0;       // the thread's serial number (GLOBAL references)
    uint32_t m_nFrameSerial = 0;  // increases at every frame built

    // Native entry nesting: the bottom frame of the current level, and the interrupted levels.
    CPoly* m_pEntryFrame = nullptr;
    uint32_t m_nEntries = 0;
    CSavedEntry m_entries[kMaxSavedEntries] = {};

    // Where native code was called from: the frame, and the cell after the instruction cell (as a
    // return cell is); the stack mark is m_pStackMark.
    CPoly* m_pCurFrame = nullptr;
    const CCell* m_pCurCell = nullptr;
    // Where the next run-time error is reported.
    CPoly* m_pErrFrame = nullptr;
    const CCell* m_pErrCell = nullptr;

    // TRY: the area (allocated at the first TRY), the current level (0 before any entry), the
    // active records of that level, and the TRYs beyond the 21st that run without a record.
    std::unique_ptr<CTryRecord[]> m_pTryArea;
    uint32_t m_nTryLevel = 0;
    uint32_t m_nTryCount = 0;
    uint32_t m_nTryUnrecorded = 0;

    // Reports of faults while a report is under way; 0 ends the entry at the next exception.
    int32_t m_reportBudget = 3;
    // Code block run when the thread ends; null for none. ThreadExitHook also keeps the owner of
    // its routine (so a recompilation cannot free the code) and the routine's name.
    const CCell* m_pExitHook = nullptr;
    std::shared_ptr<const void> m_exitHookOwner;
    uint32_t m_nExitHookName = 0;
    // A share of the code each CodeExec frame runs, with that frame, innermost last: a handle
    // freed meanwhile (by any thread) cannot free code under a running frame. Dropped when the
    // frame returns or its native entry ends.
    struct CExecShare {
        const CPoly* m_pFrame;
        std::shared_ptr<const void> m_pOwner;
    };
    std::vector<CExecShare> m_execShares;
    // The seed of srand and rand: each thread has its own sequence, from 1.
    uint32_t m_randSeed = 1;

    // Suspend requests of SuspendThread, checked at calls and backward jumps. Points at the
    // thread's control block, or at a zero for threads that cannot be suspended.
    std::shared_ptr<CScriptThreadControl> m_control;
    const std::atomic<int32_t>* m_pSuspendCount = nullptr;

    // While the thread profiles its routines; null otherwise (the profile instructions then
    // count nothing).
    std::unique_ptr<CProfileTables> m_pProfile;
};

// The calling thread's record; made on first use and released, heap included, when the thread
// ends.
RuntimeThread& CurrentRuntimeThread();
