#pragma once

// The program's FUNCTIONs by name atom: compiled the first time anybody asks for one, and never
// freed while code may still run them. A routine that leaves the table (removed or replaced)
// moves to the old-routines list, which is emptied only at shutdown.
//
// Ownership: every Routine is shared (std::shared_ptr). The table owns the current ones, the
// old-routines list the ones that left it, and the handle table's CODE_HANDLE and
// ROUTINE_HANDLE entries take their own share (RoutineOwner), so that code a handle names
// outlives even the shutdown's release of the list. A routine is freed with its last owner.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/sync/IndexMap.h"
#include "script/compiler/Routine.h"

// What the table needs of the source store and the compiler.
struct CRoutineCompileHooks {
    // The FUNCTION source stored under the name; false when there is none.
    std::function<bool(const char* pszName, std::string& strText)> m_fnSource;
    // Compiles FUNCTION text into the empty, busy routine (the FUNCTION entry); pEditor is the
    // editor window that receives the statistics line, or null. False when it did not compile.
    std::function<bool(Routine& routine, const std::string& strText, void* pEditor)> m_fnCompile;
};
CRoutineCompileHooks SetRoutineCompileHooks(CRoutineCompileHooks hooks);

// Changes take the source lock; the machine's hooks (a FUNCTION by atom, a code block's name and
// parameter count, the routine information of error reports) go through the same lock or the
// record registry of Routine.h.
class CRoutineTable {
public:
    CRoutineTable() = default;
    ~CRoutineTable();
    CRoutineTable(const CRoutineTable&) = delete;
    CRoutineTable& operator=(const CRoutineTable&) = delete;

    // The compiled FUNCTION of the atom, compiled now when the table has none; null when there is
    // no source, it did not compile, or the text declares a FUNCTION of another name. pszName
    // may be null (the atom's text). While a FUNCTION compiles, a Get for it on the compiling
    // thread answers the unfinished routine, whose busy flag is set.
    Routine* Get(uint32_t nAtom, const char* pszName = nullptr, void* pEditor = nullptr);
    // The routine at the atom without compiling; null when there is none.
    Routine* Find(uint32_t nAtom) const;
    // Takes the FUNCTION out; it goes to the old-routines list. A refreshable routine's no-op
    // first cell becomes the late-binding stub, so that early-bound callers reach the FUNCTION
    // that carries the name from now on; code entered from native code still runs the old body.
    void Remove(uint32_t nAtom);
    void RemoveAll();
    // Stores the routine at the atom (null clears it) and answers what was there; the caller
    // decides where the previous one goes (AddOldRoutine). Nothing is patched.
    std::shared_ptr<Routine> Replace(uint32_t nAtom, std::shared_ptr<Routine> pRoutine);

    // Atoms in use, and the lowest and highest ever set (0xFFFFFFFF and 0 while none was).
    uint32_t Used() const { return m_nUsed; }
    uint32_t MinIndex() const { return m_nMinIndex; }
    uint32_t MaxIndex() const { return m_nMaxIndex; }

private:
    // Caller holds the source lock.
    bool Store(uint32_t nAtom, std::shared_ptr<Routine> pRoutine);
    std::shared_ptr<Routine> Take(uint32_t nAtom);

    CIndexMap m_map;  // atom -> Routine*, the lookup
    // The table's shares, by atom, beside the map's plain pointers.
    std::vector<std::shared_ptr<Routine>> m_owners;
    uint32_t m_nUsed = 0;
    uint32_t m_nMinIndex = 0xFFFFFFFF;
    uint32_t m_nMaxIndex = 0;
};

// The one table between RoutineTableInit and RoutineTableExit, else null.
CRoutineTable* RoutineTable();

// Appends to the old-routines list (grown 256 entries at a time); the new count.
uint32_t AddOldRoutine(std::shared_ptr<Routine> pRoutine);
uint32_t OldRoutineCount();
uint32_t OldRoutineCapacity();
// The list's entry i, for checks; null beyond the count.
const Routine* OldRoutine(uint32_t i);
// Releases the list's shares ("RemoveOldRoutines()::%d" in the trace log when it held any). At
// shutdown only, when no script thread runs: takes no lock.
void RemoveOldRoutines();

// Creates the empty table and installs the machine's routine hooks and the routine-information
// hook of the error reports, keeping the class table's method hooks: 1.
int RoutineTableInit();
// Puts the hooks back, releases every routine of the table, then the old routines.
void RoutineTableExit();
