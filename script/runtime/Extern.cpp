/*
 * Gives script threads a way to share values through a fixed array of cells and one process-wide
 * dictionary, and gives each thread its own globals and dictionary. A store first copies strings
 * and vectors to the C heap, swaps the copy in under a short hold and frees the replaced copy
 * after the hold; a read copies the value into the reader's collected heap while the hold still
 * protects the source. Script locks live in the same cells, as pointer-tagged values whose class
 * atom tells a mutex from a reader/writer lock. Threads that cannot take a script lock or the
 * dictionary wait in ScriptLockWait, so that long waits can be logged. The thread's own globals
 * and dictionary are used without locks and hold plain heap values.
 */
#include "script/runtime/Extern.h"

#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/sync/LockHooks.h"
#include "base/sync/SpinLock.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "script/compiler/SharedNames.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"

namespace {

constexpr uint32_t kWaitRoundMs = 10;
constexpr uint32_t kVectorBytes = 12;
// A reader/writer word counts readers in its low 16 bits and shows a writer by going negative.
// From 0, a writer's subtraction of 0x10000 gives 0xFFFF0000; a reader arriving then makes it
// 0xFFFF0001, still negative, so it waits. When the writer adds 0x10000 back, the word becomes 1
// and that reader is in.
constexpr int32_t kWriter = 0x10000;
constexpr uint32_t kRWWriterHeld = 0xFFFF0000;
// ScriptLockWait's sleep-log reports: one per period, and the end after this many in a row.
constexpr uint32_t kLogPeriodMs = 30000;
constexpr uint32_t kLogPeriodInARowMs = 31000;
constexpr int kReportsBeforeExit = 20;
constexpr uint32_t kAnyResult = 0x01000000;

const char* const kUnstorable = "Assign to EXTERN not implemented for ARRAY/INSTANCE";
const char* const kCorrupted = "EXTERN variable corrupted";

alignas(16) CPoly g_externCells[kExternSlots];

// The compiler's tables of declared names.
int32_t NameIndex(uint32_t nAtom, bool bExtern) {
    int32_t nIndex = bExtern ? FindExtern(nAtom) : FindGlobal(nAtom);
    uint32_t nLimit = bExtern ? kExternSlots : kGlobalSlots;
    // An index outside the table counts as an unknown name, so callers may index the cells or the
    // global page with any result that is not negative.
    return nIndex >= 0 && uint32_t(nIndex) < nLimit ? nIndex : -1;
}

// Records the thread's current frame and cell as the error position before the report is raised.
// Callers in this code finish their cell hold or dictionary lock first, so that other threads are
// not kept waiting while the report runs.
void ReportHere(RuntimeThread& thread, const std::string& strText) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
    ScriptPort()->RunTimeError(strText.c_str());
}

// ---- shared copies ----

void* AllocShared(size_t nBytes) {
    // malloc(0) may return null, which would look like a failure, so an empty string still gets
    // one byte and a pointer that can be freed.
    void* p = std::malloc(nBytes ? nBytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

// An array's data lie in the owning thread's heap, where a collection moves them, so another
// thread could not follow the pointer. These tags are refused both when storing and when reading
// back.
bool IsUnstorable(uint32_t nTag) {
    return nTag == kPolyArray || nTag == kPolyInstance || nTag == kPolyCom;
}

// The shared form of a value: strings and vectors copied to the C heap, the rest as it is. False
// (and NIL) for a type that cannot be shared.
bool MakeShared(const CPoly& value, CPoly& shared) {
    shared = {};
    switch (value.m_nTag) {
        case kPolyString: {
            void* p = AllocShared(value.Length());
            std::memcpy(p, value.Chars(), value.Length());
            // The fields are given in the order tag, second word, first word: the length goes in
            // m_nWord2 and the pointer in m_nWord1, which is the word FreeShared releases.
            shared = {kPolyString, value.Length(), uint64_t(uintptr_t(p))};
            return true;
        }
        case kPolyVector: {
            void* p = AllocShared(kVectorBytes);
            std::memcpy(p, value.VectorData(), kVectorBytes);
            shared = {kPolyVector, 0, uint64_t(uintptr_t(p))};
            return true;
        }
        default:
            if (IsUnstorable(value.m_nTag)) return false;
            shared = value;
            return true;
    }
}

// Takes only values that came out of MakeShared. A string or vector from a thread's heap must not
// reach it, because that pointer was not returned by malloc. Numbers, NIL and lock values own
// nothing and pass through untouched.
void FreeShared(const CPoly& shared) {
    if (shared.m_nTag == kPolyString || shared.m_nTag == kPolyVector)
        std::free(reinterpret_cast<void*>(uintptr_t(shared.m_nWord1)));
}

// A reader's copy of a shared value in its own heap (may collect: shared values are no roots).
// False for a pointer-bearing value that no store can have put there.
bool CopyShared(RuntimeThread& thread, const CPoly& shared, CPoly& copy) {
    switch (shared.m_nTag) {
        case kPolyString: {
            uint32_t nLength = shared.Length();
            // Checked before the cast: a length above INT32_MAX would turn negative, and
            // DynAllocString treats a negative request as fatal.
            if (nLength > uint32_t(INT32_MAX)) return false;
            char* pChars = DynAllocString(thread, int32_t(nLength));
            // Length 0 must not write, since DynAllocString then returns the shared static empty
            // string. For other lengths the allocation may run a collection, which cannot move the
            // source because it lies in the C heap.
            if (nLength) std::memcpy(pChars, shared.Chars(), nLength);
            copy = CPoly::String(pChars, nLength);
            return true;
        }
        case kPolyVector: {
            float* pXYZ = DynAllocVectorRaw(thread);
            std::memcpy(pXYZ, shared.VectorData(), kVectorBytes);
            copy = CPoly::Vector(pXYZ);
            return true;
        }
        default:
            copy = {};
            if (IsUnstorable(shared.m_nTag)) return false;
            copy = shared;
            return true;
    }
}

// ---- cells ----

// Holds an EXTERN cell: its tag is the busy marker meanwhile. The real tag goes back when the
// hold ends, however it ends, so a cell is never left taken.
class CCellHold {
public:
    explicit CCellHold(CPoly* pCell) : m_pCell(pCell) {
        std::atomic_ref<uint32_t> tag(pCell->m_nTag);
        // The exchange both reads the tag and claims the cell in one step. Getting the busy marker
        // back means another holder has it, and writing the marker again changed nothing. A thread
        // must not hold the same cell twice, since the inner hold would wait for the outer one
        // without end.
        while ((m_nTag = tag.exchange(kExternBusy, std::memory_order_acquire)) == kExternBusy)
            platform::SleepMs(kWaitRoundMs);
    }
    ~CCellHold() {
        // The release store pairs with the acquire in the constructor: the next holder that sees
        // the real tag also sees the two words written before it.
        std::atomic_ref<uint32_t>(m_pCell->m_nTag).store(m_nTag, std::memory_order_release);
    }
    CCellHold(const CCellHold&) = delete;
    CCellHold& operator=(const CCellHold&) = delete;

    CPoly Value() const { return {m_nTag, m_pCell->m_nWord2, m_pCell->m_nWord1}; }
    // The tag is written when the hold ends.
    void Set(const CPoly& value) {
        m_pCell->m_nWord2 = value.m_nWord2;
        m_pCell->m_nWord1 = value.m_nWord1;
        m_nTag = value.m_nTag;
    }
    bool Holds(uint32_t nClass) const {
        return m_nTag == kPolyPointer && m_pCell->m_nWord2 == nClass;
    }
    // The counter of a MUTEX or RWMUTEX: the low half of the first word; the high half stays 0.
    uint32_t Counter() const { return uint32_t(m_pCell->m_nWord1); }
    void SetCounter(uint32_t n) { m_pCell->m_nWord1 = n; }

private:
    CPoly* m_pCell;
    uint32_t m_nTag;
};

CPoly ReadCell(RuntimeThread& thread, CPoly* pCell, const std::string& strCorrupted) {
    CPoly copy;
    bool bValid;
    {
        CCellHold hold(pCell);
        // The copy is made inside the hold because StoreCell frees a replaced string as soon as it
        // has left its own hold. Copying later could read freed memory.
        bValid = CopyShared(thread, hold.Value(), copy);
    }
    if (!bValid) ReportHere(thread, strCorrupted);
    return copy;
}

// Stores a value as the shared form; frees the copy it replaces.
void StoreCell(RuntimeThread& thread, CPoly* pCell, const CPoly& value) {
    CPoly shared;
    // All allocation happens before the hold, so a failed malloc leaves the cell unchanged. A
    // value that cannot be shared comes back as NIL and is stored all the same: the old content is
    // gone by the time the error is reported.
    bool bStorable = MakeShared(value, shared);
    CPoly old;
    {
        CCellHold hold(pCell);
        old = hold.Value();
        hold.Set(shared);
    }
    FreeShared(old);
    if (!bStorable) ReportHere(thread, kUnstorable);
}

// ---- MUTEX and RWMUTEX ----

// One attempt on a lock cell: the change answers true when it is done; a cell without the lock
// class is reported. Waits in rounds while the change is not possible yet.
template <class TChange>
void LockOp(RuntimeThread& thread, CPoly* pCell, uint32_t nClass, TChange change) {
    for (;;) {
        bool bValid, bDone = false;
        {
            CCellHold hold(pCell);
            bValid = hold.Holds(nClass);
            if (bValid) bDone = change(hold);
        }
        if (!bValid) {
            ReportHere(thread,
                       sim::Format("Invalid %s", nClass == kAtomMutex ? "MUTEX" : "RWMUTEX"));
            return;
        }
        if (bDone) return;
        // The wait comes after the hold has ended; otherwise the owner could not enter the cell to
        // release the lock.
        ScriptLockWait(thread);
    }
}

// Replaces whatever the cell held, freeing a shared string or vector. A free mutex starts at 1 and
// a free reader/writer lock at 0. Initializing a lock in use resets its counter and forgets its
// holders and waiting readers.
void InitLock(CPoly* pCell, uint32_t nClass, uint32_t nCounter) {
    CPoly old;
    {
        CCellHold hold(pCell);
        old = hold.Value();
        hold.Set(CPoly::Pointer(nCounter, nClass));
    }
    FreeShared(old);
}

// ---- ScriptLockWait ----

std::atomic<uint32_t> g_nLastReport{0};
std::atomic<int> g_nReportsInARow{0};

std::string LocalTimeText() {
    std::string strFormat = ScriptPort()->TimeFormat();
    time_t now = platform::WallClock::to_time_t(platform::WallTime());
    tm local{};
    // An empty text stands for a time that cannot be converted; strftime likewise gives length 0
    // when the formatted time does not fit in the buffer.
    if (!localtime_r(&now, &local)) return {};
    char text[128];
    size_t nLength = strftime(text, sizeof text, strFormat.c_str(), &local);
    return std::string(text, nLength);
}

// ---- dictionaries ----

// The EXTERN dictionary: keys (0 for a deleted entry) and shared values, under one reader/writer
// word: readers add 1, a writer owns it alone when its -0x10000 leaves 0xFFFF0000.
struct CExternDict {
    // Both vectors have the same size and an entry uses the same index in each; m_nCount is how
    // many places have been used, deleted ones included. Keys are kept in 16 bits but compared
    // with the full atom, so atoms used as keys must fit in 16 bits.
    std::vector<uint16_t> m_keys;
    std::vector<CPoly> m_cells;
    uint32_t m_nCount = 0;
    std::atomic<int32_t> m_nWord{0};
};
CExternDict g_dict;

class CDictRead {
public:
    explicit CDictRead(RuntimeThread& thread) {
        // A waiting reader keeps its +1: the writer's release lets it in.
        if (g_dict.m_nWord.fetch_add(1) + 1 >= 0) return;
        while (g_dict.m_nWord.load() < 0) ScriptLockWait(thread);
    }
    ~CDictRead() { g_dict.m_nWord.fetch_sub(1); }
    CDictRead(const CDictRead&) = delete;
    CDictRead& operator=(const CDictRead&) = delete;
};

class CDictWrite {
public:
    explicit CDictWrite(RuntimeThread& thread) {
        // Only a previous value of 0 means no readers and no writer. With two readers the word
        // goes from 2 to -65534, and the writer adds 65536 to restore 2 before it waits, so that
        // the readers' counts survive the attempt.
        while (g_dict.m_nWord.fetch_sub(kWriter) != 0) {
            g_dict.m_nWord.fetch_add(kWriter);
            ScriptLockWait(thread);
        }
    }
    ~CDictWrite() { g_dict.m_nWord.fetch_add(kWriter); }
    CDictWrite(const CDictWrite&) = delete;
    CDictWrite& operator=(const CDictWrite&) = delete;
};

// Linear over the entries in order; a deleted entry is never found.
int32_t FindKey(const uint16_t* pKeys, uint32_t nCount, uint32_t nAtom) {
    // Deleted entries have key 0, so without this test an unknown name, which also gives atom 0,
    // would match the first deleted entry.
    if (nAtom == 0) return -1;
    for (uint32_t i = 0; i < nCount; ++i)
        if (pKeys[i] == nAtom) return int32_t(i);
    return -1;
}

// The key's atom: a SYMBOL's, or a STRING's (entered with bEnter, else looked up; 0 when absent).
// Another type is the argument error, which answers the function's default result.
bool KeyAtom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs, const char* pszName,
             const char* pszHelp, uint32_t nResult, bool bEnter, uint32_t& nAtom, CPoly& failed) {
    const CPoly& key = pArgs[0];
    if (key.m_nTag == kPolySymbol) {
        nAtom = key.Atom();
        return true;
    }
    if (key.m_nTag == kPolyString) {
        std::string strName(key.Chars(), key.Length());
        // Reads and deletes only look the name up, so asking for a missing key does not add a
        // symbol. The atom 0 they may get is accepted here and simply finds no entry later. The
        // name ends at its first NUL character, since it is passed as a C string.
        nAtom = bEnter ? Symbols.Add(strName.c_str()) : Symbols.Find(strName.c_str());
        return true;
    }
    static const uint32_t kMasks[] = {kPolySymbolString, kPolyMaskAny};
    failed = ArgErrorExit(thread, {pszName, pszHelp, kMasks, nArgs, nResult}, pArgs, nArgs);
    return false;
}

// A GLOBAL or EXTERN name argument: a SYMBOL.
bool NameAtom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs, const char* pszName,
              const char* pszHelp, uint32_t& nAtom, CPoly& failed) {
    if (pArgs[0].m_nTag == kPolySymbol) {
        nAtom = pArgs[0].Atom();
        return true;
    }
    static const uint32_t kMasks[] = {kPolySymbol, kPolyMaskAny};
    failed = ArgErrorExit(thread, {pszName, pszHelp, kMasks, nArgs, kAnyResult}, pArgs, nArgs);
    return false;
}

// The calling thread's GLOBAL named by the first argument (a SYMBOL); nullptr after the argument
// error or the report of an unknown name, with what the function then answers in failed.
CPoly* GlobalSlot(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs, const char* pszName,
                  const char* pszHelp, CPoly& failed) {
    uint32_t nAtom = 0;
    if (!NameAtom(thread, pArgs, nArgs, pszName, pszHelp, nAtom, failed)) return nullptr;
    int32_t nIndex = NameIndex(nAtom, false);
    if (nIndex < 0 || !thread.m_pGlobalPage) {
        ReportHere(thread, sim::Format("Global '%s' invalid", GetAtomText(nAtom)));
        failed = {};
        return nullptr;
    }
    return &thread.m_pGlobalPage[nIndex];
}

// The calling thread's global dictionary: the keys beside the values the collector follows.
void GrowGlobalDict(RuntimeThread& thread) {
    if (thread.m_nDictGlobals < thread.m_dictGlobalKeys.size()) return;
    size_t nSize = thread.m_dictGlobalKeys.size() + kDictStep;
    thread.m_dictGlobalKeys.resize(nSize, 0);
    thread.m_dictGlobalStore.resize(nSize, CPoly{});
    // Resizing may move the vector's storage, so the pointer to the values is taken again after
    // each growth; the old one would refer to freed memory. Keys and values grow together so that
    // one size test serves both.
    thread.m_pDictGlobalValues = thread.m_dictGlobalStore.data();
}

void AppendGlobal(RuntimeThread& thread, uint32_t nAtom, const CPoly& value) {
    GrowGlobalDict(thread);
    thread.m_dictGlobalKeys[thread.m_nDictGlobals] = uint16_t(nAtom);
    thread.m_dictGlobalStore[thread.m_nDictGlobals] = value;
    ++thread.m_nDictGlobals;
}

const char* const kExternGetHelp = "(symExtern) the value of the EXTERN variable";
const char* const kGlobalGetHelp = "(symGlobal) the value of the GLOBAL variable";
const char* const kGlobalPutHelp = "(symGlobal, x) sets the GLOBAL variable; x";
const char* const kDictExternPutHelp = "(symKey, x) stores x in the EXTERN dictionary; x";
const char* const kDictExternGetHelp = "(symKey) the value in the EXTERN dictionary or NIL";
const char* const kDictExternDeleteHelp = "(symKey) deletes the key of the EXTERN dictionary";
const char* const kDictGlobalPutHelp = "(symKey, x) stores x in the GLOBAL dictionary; x";
const char* const kDictGlobalGetHelp = "(symKey) the value in the GLOBAL dictionary or NIL";
const char* const kDictGlobalDeleteHelp = "(symKey) deletes the key of the GLOBAL dictionary";

}  // namespace

CPoly* ExternCell(uint32_t nIndex) {
    return nIndex < kExternSlots ? &g_externCells[nIndex] : nullptr;
}

CPoly ExternRead(RuntimeThread& thread, CPoly* pCell) {
    return ReadCell(thread, pCell, kCorrupted);
}

void ExternStore(RuntimeThread& thread, CPoly* pCell, const CPoly& value) {
    StoreCell(thread, pCell, value);
}

void ExternClearAll() {
    for (CPoly& cell : g_externCells) {
        CPoly old;
        {
            CCellHold hold(&cell);
            old = hold.Value();
            hold.Set(CPoly{});
        }
        FreeShared(old);
    }
}

void ScriptMutexInit(RuntimeThread&, CPoly* pCell) { InitLock(pCell, kAtomMutex, 1); }

// With the counter at 1, the first thread sets it to 0 and goes on. A second thread sees 0 and
// waits in rounds until an unlock brings the counter back to 1. The lock does not record its
// owner, so a thread that locks it twice waits for itself.
void ScriptMutexLock(RuntimeThread& thread, CPoly* pCell) {
    // Taking the last unit (1 to 0) acquires; anything else leaves the counter as it was.
    LockOp(thread, pCell, kAtomMutex, [](CCellHold& hold) {
        if (hold.Counter() != 1) return false;
        hold.SetCounter(0);
        return true;
    });
}

void ScriptMutexUnlock(RuntimeThread& thread, CPoly* pCell) {
    LockOp(thread, pCell, kAtomMutex, [](CCellHold& hold) {
        // Each unlock must match a lock: an extra one would raise the counter to 2, and a lock is
        // taken only at exactly 1.
        hold.SetCounter(hold.Counter() + 1);
        return true;
    });
}

void ScriptRWMutexInit(RuntimeThread&, CPoly* pCell) { InitLock(pCell, kAtomRwmutex, 0); }

void ScriptRWMutexBeginRead(RuntimeThread& thread, CPoly* pCell) {
    bool bCounted = false;
    // The reader's +1 stays while it waits for the writer to leave.
    LockOp(thread, pCell, kAtomRwmutex, [&bCounted](CCellHold& hold) {
        // The flag lives outside the change because LockOp repeats it: a reader that waits three
        // rounds must still be counted once, or a single EndRead would not take its count away.
        if (!bCounted) hold.SetCounter(hold.Counter() + 1);
        bCounted = true;
        return int32_t(hold.Counter()) >= 0;
    });
}

void ScriptRWMutexEndRead(RuntimeThread& thread, CPoly* pCell) {
    LockOp(thread, pCell, kAtomRwmutex, [](CCellHold& hold) {
        hold.SetCounter(hold.Counter() - 1);
        return true;
    });
}

void ScriptRWMutexBeginWrite(RuntimeThread& thread, CPoly* pCell) {
    LockOp(thread, pCell, kAtomRwmutex, [](CCellHold& hold) {
        // True only for counter 0, since 0 - 0x10000 wraps to 0xFFFF0000. With one reader the
        // result is 0xFFFF0001 and the writer waits, leaving the counter unchanged.
        if (hold.Counter() - uint32_t(kWriter) != kRWWriterHeld) return false;
        hold.SetCounter(kRWWriterHeld);
        return true;
    });
}

void ScriptRWMutexReadToWrite(RuntimeThread& thread, CPoly* pCell) {
    // The caller's own read goes with the change.
    LockOp(thread, pCell, kAtomRwmutex, [](CCellHold& hold) {
        // True only for counter 1, the caller's own read: 1 - 0x10001 wraps to 0xFFFF0000. The
        // caller must hold a read, and afterwards it ends with EndWrite alone, because its read
        // count is gone.
        if (hold.Counter() - uint32_t(kWriter + 1) != kRWWriterHeld) return false;
        hold.SetCounter(kRWWriterHeld);
        return true;
    });
}

void ScriptRWMutexEndWrite(RuntimeThread& thread, CPoly* pCell) {
    LockOp(thread, pCell, kAtomRwmutex, [](CCellHold& hold) {
        // Adding 0x10000 removes the writer's part and keeps readers that queued meanwhile:
        // 0xFFFF0003 becomes 3, and those three readers go on at their next round.
        hold.SetCounter(hold.Counter() + uint32_t(kWriter));
        return true;
    });
}

void ScriptLockWait(RuntimeThread& thread) {
    platform::SleepMs(kWaitRoundMs);
    const CLockHooks& hooks = LockHooks();
    if (!hooks.m_fnSleepLogOn()) return;
    uint32_t nNow = platform::TickCount();
    // The unsigned difference stays right across the tick count's wrap.
    uint32_t nSince = nNow - g_nLastReport.load(std::memory_order_relaxed);
    // The report time is shared by all waiting threads, so together they log about once per
    // period. While some thread keeps polling, the next report falls just after 30 seconds and
    // counts as in a row. A gap above 31 seconds means that nobody was waiting when the period
    // ended, and the count starts again. Twenty reports in a row are logged; the next one calls
    // SleepExit instead.
    if (nSince <= kLogPeriodMs) return;
    if (nSince <= kLogPeriodInARowMs) {
        if (g_nReportsInARow.fetch_add(1, std::memory_order_relaxed) + 1 > kReportsBeforeExit) {
            SleepExit();
            return;
        }
    } else {
        g_nReportsInARow.store(0, std::memory_order_relaxed);
    }
    g_nLastReport.store(nNow, std::memory_order_relaxed);
    const CCell* pCode = thread.m_pCurFrame ? sim::FrameCode(thread.m_pCurFrame) : nullptr;
    CRoutineInfo info;
    GetRoutineInfo(pCode, info);
    bool bCurrent = false;
    uint32_t nLine = RoutineLineOf(pCode, thread.m_pCurCell, bCurrent);
    // A routine replaced since it started shows its line negated.
    if (!bCurrent) nLine = uint32_t(-int32_t(nLine));
    char text[512];
    BufPrintFN(text, sizeof text, "%s, %u, %s\n", info.m_nName ? GetAtomText(info.m_nName) : "",
               nLine, LocalTimeText().c_str());
    hooks.m_fnSleepLog(text);
}

// ---- system functions ----

CPoly SfExternGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!NameAtom(thread, pArgs, nArgs, "ExternGet", kExternGetHelp, nAtom, failed)) return failed;
    int32_t nIndex = NameIndex(nAtom, true);
    if (nIndex < 0) {
        ReportHere(thread, sim::Format("Extern '%s' invalid", GetAtomText(nAtom)));
        return {};
    }
    return ReadCell(thread, ExternCell(uint32_t(nIndex)),
                    sim::Format("Extern '%s' corrupted", GetAtomText(nAtom)));
}

CPoly SfGlobalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly failed;
    CPoly* pSlot = GlobalSlot(thread, pArgs, nArgs, "GlobalGet", kGlobalGetHelp, failed);
    // The value is returned as it is, without a copy, because it belongs to this thread's own
    // heap. That is also why globals may hold arrays and instances.
    return pSlot ? *pSlot : failed;
}

CPoly SfGlobalPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CPoly failed;
    CPoly* pSlot = GlobalSlot(thread, pArgs, nArgs, "GlobalPut", kGlobalPutHelp, failed);
    if (!pSlot) return failed;
    *pSlot = pArgs[1];
    return pArgs[1];
}

CPoly SfDictExternPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictExternPut", kDictExternPutHelp, kAnyResult, true, nAtom,
                 failed))
        return failed;
    CPoly shared;
    // The shared copy is made before the write lock is taken, which keeps the lock short. As with
    // a cell, a value that cannot be shared is stored as NIL under the key and then reported.
    bool bStorable = MakeShared(pArgs[1], shared);
    CPoly old;
    {
        CDictWrite lock(thread);
        int32_t nIndex = FindKey(g_dict.m_keys.data(), g_dict.m_nCount, nAtom);
        if (nIndex < 0) {
            // New keys go at the end and deleted places are not reused here. Space grows by
            // kDictStep entries at a time, and only when every place has been used.
            if (g_dict.m_nCount == g_dict.m_keys.size()) {
                g_dict.m_keys.resize(g_dict.m_keys.size() + kDictStep, 0);
                g_dict.m_cells.resize(g_dict.m_keys.size(), CPoly{});
            }
            nIndex = int32_t(g_dict.m_nCount++);
            g_dict.m_keys[uint32_t(nIndex)] = uint16_t(nAtom);
        }
        old = std::exchange(g_dict.m_cells[uint32_t(nIndex)], shared);
    }
    FreeShared(old);
    if (!bStorable) ReportHere(thread, kUnstorable);
    return pArgs[1];
}

CPoly SfDictExternGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictExternGet", kDictExternGetHelp, kAnyResult, false,
                 nAtom, failed))
        return failed;
    CPoly copy;
    bool bValid = true;
    {
        CDictRead lock(thread);
        int32_t nIndex = FindKey(g_dict.m_keys.data(), g_dict.m_nCount, nAtom);
        // The read lock is kept through the copy, since a writer frees the replaced value right
        // after leaving its lock. A missing key leaves the copy as NIL and is no error.
        if (nIndex >= 0) bValid = CopyShared(thread, g_dict.m_cells[uint32_t(nIndex)], copy);
    }
    if (!bValid) ReportHere(thread, kCorrupted);
    return copy;
}

CPoly SfDictExternDelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictExternDelete", kDictExternDeleteHelp, kPolyBool, false,
                 nAtom, failed))
        return failed;
    CPoly old;
    {
        CDictWrite lock(thread);
        int32_t nIndex = FindKey(g_dict.m_keys.data(), g_dict.m_nCount, nAtom);
        if (nIndex < 0) return CPoly::Bool(0);
        // The place stays in the list with key 0, so the indexes of other entries do not change.
        // The value is taken out under the lock and freed after it, when no reader can still be
        // copying it.
        g_dict.m_keys[uint32_t(nIndex)] = 0;
        old = std::exchange(g_dict.m_cells[uint32_t(nIndex)], CPoly{});
    }
    FreeShared(old);
    return CPoly::Bool(1);
}

namespace {

std::vector<uint32_t> PresentKeys(const uint16_t* pKeys, uint32_t nCount) {
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < nCount; ++i)
        if (pKeys[i] != 0) keys.push_back(pKeys[i]);
    return keys;
}

}  // namespace

std::vector<uint32_t> DictGlobalKeys(const RuntimeThread& thread) {
    return PresentKeys(thread.m_dictGlobalKeys.data(), thread.m_nDictGlobals);
}

// The list is a snapshot: other threads may add or delete keys once the read lock ends, so a later
// lookup of a listed key can find nothing.
std::vector<uint32_t> DictExternKeys(RuntimeThread& thread) {
    CDictRead lock(thread);
    return PresentKeys(g_dict.m_keys.data(), g_dict.m_nCount);
}

void DictExternClear() {
    RuntimeThread& thread = CurrentRuntimeThread();
    CDictWrite lock(thread);
    // Deleted places hold NIL, so freeing them does nothing, and no entry is freed twice. The lock
    // word is not reset, since the lock's destructor still has to add its part back.
    for (uint32_t i = 0; i < g_dict.m_nCount; ++i) FreeShared(g_dict.m_cells[i]);
    g_dict.m_keys.clear();
    g_dict.m_cells.clear();
    g_dict.m_nCount = 0;
}

CPoly SfDictGlobalPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictGlobalPut", kDictGlobalPutHelp, kAnyResult, true, nAtom,
                 failed))
        return failed;
    int32_t nIndex = FindKey(thread.m_dictGlobalKeys.data(), thread.m_nDictGlobals, nAtom);
    if (nIndex >= 0)
        thread.m_dictGlobalStore[uint32_t(nIndex)] = pArgs[1];
    else
        AppendGlobal(thread, nAtom, pArgs[1]);
    return pArgs[1];
}

CPoly SfDictGlobalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictGlobalGet", kDictGlobalGetHelp, kAnyResult, false,
                 nAtom, failed))
        return failed;
    int32_t nIndex = FindKey(thread.m_dictGlobalKeys.data(), thread.m_nDictGlobals, nAtom);
    return nIndex < 0 ? CPoly{} : thread.m_dictGlobalStore[uint32_t(nIndex)];
}

CPoly SfDictGlobalDelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    CPoly failed;
    if (!KeyAtom(thread, pArgs, nArgs, "DictGlobalDelete", kDictGlobalDeleteHelp, kPolyBool, false,
                 nAtom, failed))
        return failed;
    int32_t nIndex = FindKey(thread.m_dictGlobalKeys.data(), thread.m_nDictGlobals, nAtom);
    if (nIndex < 0) return CPoly::Bool(0);
    thread.m_dictGlobalKeys[uint32_t(nIndex)] = 0;
    // Clearing the value as well as the key lets the collector reclaim what it referred to,
    // because values in this store are followed whatever their key is.
    thread.m_dictGlobalStore[uint32_t(nIndex)] = CPoly{};
    return CPoly::Bool(1);
}

void GlobalDictPutNative(RuntimeThread& thread, uint32_t nAtom, const CPoly& value) {
    for (uint32_t i = 0; i < thread.m_nDictGlobals; ++i) {
        if (thread.m_dictGlobalKeys[i] != 0 && thread.m_dictGlobalKeys[i] != nAtom) continue;
        thread.m_dictGlobalKeys[i] = uint16_t(nAtom);
        thread.m_dictGlobalStore[i] = value;
        return;
    }
    AppendGlobal(thread, nAtom, value);
}
