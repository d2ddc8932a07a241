#pragma once

// The names declared GLOBAL and EXTERN. GLOBAL name g is slot g of every thread's GLOBAL page;
// EXTERN name e is the runtime's EXTERN cell e. Names are only added, never removed, so compiled
// code can address the slots and cells directly. Lookups take no lock and run on any thread.
#include <cstdint>

#include "script/runtime/Extern.h"
#include "script/runtime/RuntimeThread.h"

inline constexpr uint32_t kMaxGlobalNames = kGlobalSlots;  // 341
inline constexpr uint32_t kMaxExternNames = kExternSlots;  // 292

// The index of the name, entered when new; -1 when the table is full or the atom is 0.
int32_t DeclareGlobal(uint32_t nAtom);
int32_t DeclareExtern(uint32_t nAtom);
// The index of a declared name, or -1.
int32_t FindGlobal(uint32_t nAtom);
int32_t FindExtern(uint32_t nAtom);
uint32_t GlobalNameCount();
uint32_t ExternNameCount();
// The name of GLOBAL or EXTERN index i, 0 beyond the count.
uint32_t GlobalName(uint32_t nIndex);
uint32_t ExternName(uint32_t nIndex);
// The EXTERN cell of a declared name, for the instructions' operands; null for none.
CPoly* ExternCellOf(uint32_t nAtom);

// Installs the runtime's lookups of GLOBAL and EXTERN names (GlobalGet, ExternGet); the exit puts
// the previous ones back and empties both tables.
void SharedNamesInit();
void SharedNamesExit();
