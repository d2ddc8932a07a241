#pragma once

// The names declared GLOBAL and EXTERN. GLOBAL name g is slot g of every thread's GLOBAL page;
// EXTERN name e is the runtime's EXTERN cell e. Names are only added, never removed, so compiled
// code can address the slots and cells directly, and a name keeps its slot whatever entity
// declared it and however often that entity is compiled again.
// Each table has its own reader/writer word; the operations that may add take it as writer.
// The lookups (FindGlobal, FindExtern and the name accessors) take no lock and run on any thread:
// a name is written before the count that publishes it.
#include <cstdint>
#include <functional>

#include "script/runtime/Extern.h"
#include "script/runtime/RuntimeThread.h"

class CCompiler;

inline constexpr uint32_t kMaxGlobalNames = kGlobalSlots;  // 341
inline constexpr uint32_t kMaxExternNames = kExternSlots;  // 292

// The variable kinds of symbol entries that the pre-declared names become.
inline constexpr uint32_t kVarKindGlobal = 6;
inline constexpr uint32_t kVarKindExtern = 7;

// The slot of the name, entered when new: what a body's GLOBAL or EXTERN declaration uses. A full
// table reports "Maximum count for GLOBALs is: %u" (EXTERNs) at level -1, which ends the
// compilation. -1 for an atom that is no name (0 or above 16 bits).
int32_t FindOrAddGlobal(CCompiler& compiler, uint32_t nAtom);
int32_t FindOrAddExtern(CCompiler& compiler, uint32_t nAtom);
// The slot of a new name, entered in the table and in the pre-declared list; -1 when the name
// exists already. A full table as above. What the DeclareGlobal and DeclareExtern folders use.
int32_t DeclareNewGlobal(CCompiler& compiler, uint32_t nAtom);
int32_t DeclareNewExtern(CCompiler& compiler, uint32_t nAtom);

// Enters the pre-declared names into a compilation: every GLOBAL, then every EXTERN, each in the
// order of declaration, as (kVarKindGlobal or kVarKindExtern, atom, slot). The callback runs
// outside the tables' words, so it may declare names itself.
using PredeclaredSink = std::function<void(uint32_t nVarKind, uint32_t nAtom, uint32_t nSlot)>;
void EnterPredeclared(CCompiler& compiler, const PredeclaredSink& fnEnter);
uint32_t PredeclaredGlobalCount();
uint32_t PredeclaredExternCount();

// The slot of a declared name, or -1.
int32_t FindGlobal(uint32_t nAtom);
int32_t FindExtern(uint32_t nAtom);
uint32_t GlobalNameCount();
uint32_t ExternNameCount();
// The name of GLOBAL or EXTERN slot i, 0 beyond the count.
uint32_t GlobalName(uint32_t nIndex);
uint32_t ExternName(uint32_t nIndex);
// The EXTERN cell of a declared name, for the instructions' operands; null for none.
CPoly* ExternCellOf(uint32_t nAtom);

// Empties both tables and both pre-declared lists; CompilerExit runs it. The runtime's lookups
// of GLOBAL and EXTERN names (GlobalGet, ExternGet) read the tables directly.
void SharedNamesExit();
