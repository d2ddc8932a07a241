#pragma once

#include <cstddef>
#include <cstdint>

#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

// The thread's value heap. Each block starts 8-aligned with a u32 size word (the whole block,
// header included, a multiple of 8) and the i32 kind header; values address the data after them.
// Allocation bumps a pointer; when the space is full a copying collector moves what the thread's
// roots reach into the other space and the two swap.

inline constexpr int32_t kBlockString = 0;
inline constexpr int32_t kBlockArray = 2;
inline constexpr int32_t kBlockValues = 4;  // member blocks and grown element stores
inline constexpr int32_t kBlockVector = 6;
inline constexpr int32_t kBlockCell = 8;  // the automation object of a COM value
// A copied block: its first data word holds the new data address.
inline constexpr int32_t kBlockForwarded = -16;

// The first commit of a heap space, the step of commits and the room kept free after a
// collection.
inline constexpr size_t kHeapFirstCommit = 0x20000;
inline constexpr size_t kHeapCommitStep = 0x4000;
inline constexpr size_t kHeapFreeAfterCollect = 0x10000;
// New arrays get their count rounded up to this.
inline constexpr uint32_t kArrayCapacityStep = 16;

// The bytes a string of n characters takes: header words, the characters, a NUL, filler to 8.
constexpr uint32_t StringBlockSize(uint32_t n) { return kBlockHeaderSize + 8 * (n / 8 + 1); }
constexpr size_t ArrayBlockSize(size_t nCapacity) {
    return kBlockHeaderSize + sizeof(ArrayHead) + kValueSize * nCapacity;
}
constexpr uint32_t ArrayCapacityFor(uint32_t nCount) {
    return (nCount + kArrayCapacityStep - 1) / kArrayCapacityStep * kArrayCapacityStep;
}
// Half of an array's spare places survive each collection.
constexpr uint32_t ShrunkCapacity(uint32_t nCount, uint32_t nCapacity) {
    return nCount + (nCapacity - nCount) / 2;
}
inline constexpr uint32_t kVectorBlockSize = kBlockHeaderSize + 16;
inline constexpr uint32_t kCellBlockSize = kBlockHeaderSize + 8;

// Allocations. Each may collect, which moves blocks: values held across one must be roots.
//
// A new heap string of n characters (header 0, NUL at n, characters not set); 0 gives the
// static empty string. A negative n is refused as fatal.
char* DynAllocString(RuntimeThread& thread, int32_t n);
// The same when the block fits in the committed space, which never collects; null when taking it
// would need more room (then DynAllocString, with the values held as roots).
char* DynTryAllocString(RuntimeThread& thread, int32_t n);
// A new array of n elements, all NIL, with capacity n rounded up to 16; the elements follow the
// head.
ArrayHead* DynAllocArray(RuntimeThread& thread, uint32_t n);
// A block of nBytes / 16 values (nBytes a positive multiple of 16), all NIL.
CPoly* DynAllocValues(RuntimeThread& thread, uint32_t nBytes);
// Three floats, set to 0 or (Raw) not set.
float* DynAllocVector(RuntimeThread& thread);
float* DynAllocVectorRaw(RuntimeThread& thread);
// One 64-bit cell set to 0.
uint64_t* DynAllocCell(RuntimeThread& thread);
// A block of nDataBytes (rounded up to 8) with the given kind; the data is not set. The caller
// makes it valid for its kind before anything else may allocate.
void* DynAllocRaw(RuntimeThread& thread, size_t nDataBytes, int32_t nKind);

// Makes sure that the next allocation of up to nBytes (block size) neither collects nor moves
// anything; does nothing while collection is locked.
void DynReserve(RuntimeThread& thread, size_t nBytes);
// A collection, unless collection is locked.
void DynCollect(RuntimeThread& thread);
// A collection now, lock or not.
void DynCollectNow(RuntimeThread& thread);
void CollectLock(RuntimeThread& thread);
void CollectUnlock(RuntimeThread& thread);

// Shortens the string most recently allocated by the thread to m characters and gives the
// rest of its block back; m = 0 makes it the static empty string. A string that is no longer
// the last block is only cut (NUL and length), its block kept whole.
void DynShrinkStringRT(RuntimeThread& thread, CStringSpan& span, uint32_t m);
void DynShrinkString(CStringSpan& span, uint32_t m);

// Of the calling thread: 0 bytes used in the current space, 1 committed in it, 2 reserved for
// it, 3 committed in the other space, 4 reserved for it; -1 for any other n.
int32_t DynMemInfo(int32_t n);

// Long-lived values of native code on the calling thread: the collector updates *pValue.
void DynAddRoot(CPoly* pValue);
// Removes the first registration of pValue.
void DynRemoveRoot(CPoly* pValue);

// The size of the current space's reserve before the call (0 before the first allocation),
// and 0 with nothing changed while collection is locked. A non-zero nSize, rounded up to 64 KB,
// becomes the reserve of the spaces from now on; an existing heap moves into a space of that
// size at once (spare space released, a collection, released again). A size below what the
// live data take is raised to hold them, so the move never overflows its space. A size the host
// cannot give is refused: kDynReserveRefused, and the heap stays as it was.
inline constexpr size_t kDynReserveRefused = SIZE_MAX;
size_t DynSetReserve(RuntimeThread& thread, size_t nSize);
// Reserves and first commits the thread's first space now rather than at its first allocation,
// so that the main thread's heap does not depend on what address space its script threads left.
// False when the host cannot give it.
bool DynReserveFirstSpace(RuntimeThread& thread);
inline constexpr size_t kHeapReserveStep = 0x10000;

// Releases the other space; the next collection reserves it again.
void DynVirtualFree(RuntimeThread& thread);
// Releases both spaces (thread end).
void DynFreeSpaces(RuntimeThread& thread);
// Releases both spaces and the registered roots (runtime shutdown).
void DynMemExit(RuntimeThread& thread);

// The COM register. A cell enters it when its COM value is made; after each collection it holds
// the reached cells with an object, and the objects of unreached cells are released
// (ComReleaseObject). A full register is refused with "ComRegister Overflow".
void DynRegisterComCell(RuntimeThread& thread, uint64_t* pCell);

// The text copied into a new string of the calling thread's heap; "" gives the static empty
// string.
CStringSpan TextToSpan(const char* pszText);

// The heap could not give what was asked: a trace entry with the heap's state, then the report
// and the fatal exception that end the script thread (and, for code 0, the main thread's script
// call), or, for any other code on the main thread, the program's end (RaiseProgramEnd).
// Codes: 0 beyond the reserve; 1 commit of the current space; 2 commit of the other space (the
// heap gives that space up instead); 3 reserve of the first space; 4 its first commit; 10 reserve
// of the second space; 11 its first commit.
[[noreturn]] void OutOfDynamicMemory(RuntimeThread& thread, uint32_t nCode, uintptr_t nInfo1,
                                     uintptr_t nInfo2);

// A value native code holds across anything that may allocate: the collector keeps what it
// refers to alive and updates it. Lives on the thread that made it, in the scope of its user.
class CPolyRoot {
public:
    explicit CPolyRoot(CPoly value = {}) : CPolyRoot(CurrentRuntimeThread(), value) {}
    CPolyRoot(RuntimeThread& thread, CPoly value);
    ~CPolyRoot();
    CPolyRoot(const CPolyRoot&) = delete;
    CPolyRoot& operator=(const CPolyRoot&) = delete;

    CPoly& Value() { return m_value; }
    const CPoly& Value() const { return m_value; }
    CPoly* operator->() { return &m_value; }
    CPoly& operator*() { return m_value; }
    CPolyRoot& operator=(const CPoly& value) {
        m_value = value;
        return *this;
    }

    // The next root of the thread's chain, for the collector.
    CPolyRoot* NextRoot() const { return m_pNext; }

private:
    RuntimeThread& m_thread;
    CPoly m_value;
    CPolyRoot* m_pPrev = nullptr;
    CPolyRoot* m_pNext = nullptr;
};
