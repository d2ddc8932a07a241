#pragma once

// The stores scripts share between threads, and the per-thread ones beside them:
// - EXTERN cells, one value per declared name for the process, at fixed addresses;
// - the EXTERN dictionary, values under any name for the process;
// - GLOBAL values by name and the global dictionary of the calling thread;
// - MUTEX and RWMUTEX, counters kept in EXTERN cells.
// Each thread's strings and vectors live in its own heap, so the process-wide stores keep C-heap
// copies and give every reader a copy in its own heap. ARRAY, INSTANCE and COM are not storable.
#include <cstdint>
#include <functional>
#include <vector>

#include "script/runtime/Instructions.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

// The EXTERN cells (one per name the compiler declares EXTERN).
inline constexpr uint32_t kExternSlots = 292;
// A cell is taken by exchanging its tag with this, and given back by writing a real tag.
inline constexpr uint32_t kExternBusy = 0xFFFFFFFF;
// Dictionaries grow by this many entries.
inline constexpr uint32_t kDictStep = 128;

// The cell of EXTERN index e (e below kExternSlots), null beyond; its address never changes.
CPoly* ExternCell(uint32_t nIndex);
// The cell an instruction's operand addresses.
inline CPoly* ExternOperand(const CCell& operand) {
    return reinterpret_cast<CPoly*>(uintptr_t(operand.m_nWord));
}

// The cell operations of the EXTERN instructions. A read gives a copy in the thread's heap (it
// may allocate); a store keeps a C-heap copy and frees the one it replaces. Errors are reported at
// the thread's recorded place: an ARRAY, INSTANCE or COM leaves NIL in the cell.
CPoly ExternRead(RuntimeThread& thread, CPoly* pCell);
void ExternStore(RuntimeThread& thread, CPoly* pCell, const CPoly& value);
// Empties every cell (tests and shutdown), freeing the copies.
void ExternClearAll();

// MUTEX and RWMUTEX on a cell: the blocking ones wait in rounds of ScriptLockWait. A cell that
// holds no MUTEX (RWMUTEX) reports "Invalid MUTEX" ("Invalid RWMUTEX") and is left as it is.
void ScriptMutexInit(RuntimeThread& thread, CPoly* pCell);
void ScriptMutexLock(RuntimeThread& thread, CPoly* pCell);
void ScriptMutexUnlock(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexInit(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexBeginRead(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexEndRead(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexBeginWrite(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexReadToWrite(RuntimeThread& thread, CPoly* pCell);
void ScriptRWMutexEndWrite(RuntimeThread& thread, CPoly* pCell);

// One round of waiting for a script lock: 10 ms. While the sleep log is on, a wait that goes on
// writes "routine, line, time" about every 30 s, and after more than 20 such lines in a row the
// program ends (SleepExit).
void ScriptLockWait(RuntimeThread& thread);

// The system functions of the stores, with the handler signature. Keys of the dictionaries are
// a SYMBOL or a STRING (entered by the put functions, only looked up by the others).
CPoly SfExternGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictExternPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictExternGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictExternDelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGlobalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfGlobalPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictGlobalPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictGlobalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfDictGlobalDelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// Stores a value under the atom in the calling thread's global dictionary from native code: into
// the first entry that is free (key 0) or has the atom, else a new one.
void GlobalDictPutNative(RuntimeThread& thread, uint32_t nAtom, const CPoly& value);
// The keys present in the calling thread's global dictionary and in the EXTERN dictionary (read
// as a reader of its word), in slot order; deleted slots are skipped.
std::vector<uint32_t> DictGlobalKeys(const RuntimeThread& thread);
std::vector<uint32_t> DictExternKeys(RuntimeThread& thread);
// Empties the EXTERN dictionary, freeing its copies (tests and shutdown).
void DictExternClear();
