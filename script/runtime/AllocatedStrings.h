#pragma once

// Strings of the string allocator: C-heap blocks of length + 5 bytes (the header 0xA0000000, the
// characters, a NUL) that never move and are not collected; scripts free them themselves.
//
// Only blocks made here can be freed, each once. A freed block is not handed back to the C
// runtime while a value may still name it: every script thread that was alive when it was freed
// must first finish a collection that meets no value naming it, or end. Copies of a value are
// the only way to name a block, and every store that threads share (EXTERN cells, the EXTERN
// dictionary) keeps copies of the characters, so the threads' own values are all that can.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RuntimeThread;

// A new block of nLength zero characters with its header and NUL; throws std::bad_alloc when the
// C heap has no room.
char* AllocatedStringNew(uint32_t nLength);

enum class EAllocatedStringFree {
    NotAllocated,     // not a live block of the allocator: nothing is changed
    Freed,            // the header is 0 and the block waits for its release
    EndingDestroyed,  // the same, but the NUL after the characters had been overwritten
};
EAllocatedStringFree AllocatedStringFree(const char* pChars);

// Freed blocks that still wait for their release.
size_t AllocatedStringsPending();

// The runtime's side: each RuntimeThread joins at construction and leaves at destruction.
void AllocatedStringsThreadStart(const RuntimeThread& thread);
void AllocatedStringsThreadEnd(const RuntimeThread& thread);

// What one collection of a thread meets: it takes the freed blocks that wait at its start,
// notes the string values outside the heap that name one of them, and when the collection has
// met every value it releases the blocks that no thread still has to confirm. A collection that
// does not finish confirms nothing.
class CAllocatedStringWatch {
public:
    explicit CAllocatedStringWatch(const RuntimeThread& thread);

    bool Active() const { return !m_watched.empty(); }
    void Note(const char* pChars);
    void Finish();

private:
    // The index of a watched block, or -1.
    ptrdiff_t Find(const char* pChars) const;

    const RuntimeThread& m_thread;
    std::vector<const char*> m_watched;  // sorted
    std::vector<char> m_seen;
};
