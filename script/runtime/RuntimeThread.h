#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/VirtualMemory.h"
#include "script/runtime/MachineLayout.h"

// The per-thread record of the script runtime. So far it holds the scratch text buffer of value
// texts and the thread's value heap; entries, GLOBAL page, TRY records and the collector's
// second space join it with the machine.
struct RuntimeThread {
    static constexpr size_t kScratchSize = 256;

    char m_scratch[kScratchSize] = {};
    size_t m_heapReserve = kHeapReserve;  // bytes reserved for the heap space
    // The heap space, its allocation top and its committed end.
    platform::CVirtualRange m_heapSpace;
    char* m_pHeapTop = nullptr;
    char* m_pHeapCommit = nullptr;
};

// The calling thread's record; made on first use and released, heap included, when the thread
// ends.
RuntimeThread& CurrentRuntimeThread();
