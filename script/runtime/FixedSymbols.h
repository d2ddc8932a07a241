#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/runtime/AtomTable.h"

// A named integer constant; scripts write "##" before the name. Modules keep theirs in static
// tables that live as long as the program.
struct FixedSymbolRecord {
    const char* m_pszName;  // null for a constant created at run time
    int32_t m_nValue;
    const char* m_pszComment;  // "" when none
};

// The constants' own dictionary; like every atom table it starts with the keyword atoms, which
// name no constant.
extern CAtomTable FixedSymbols;

// Sizes FixedSymbols for 1,024 names (or as it was saved); false when it cannot be created.
bool FixedSymbolsInit();
// Frees the constants created at run time, empties the map and frees FixedSymbols (which keeps
// its sizes in the settings when it grew). Static constants are left alone.
void FixedSymbolsExit();

// Interns the name in FixedSymbols, makes a null comment "" and maps the atom to the constant,
// replacing an earlier one. Returns the atom, 0 when the name could not be entered.
uint32_t RegisterFixedSymbol(FixedSymbolRecord& constant);
// A constant created at run time, owned by the map until it is replaced or the map is emptied.
uint32_t AddRunTimeFixedSymbol(const char* pszName, int32_t nValue);
// The constant of an atom of FixedSymbols, or null. A run-time constant's record is freed when it
// is deleted; code that may run beside scripts reads with FixedSymbolValue.
const FixedSymbolRecord* FixedSymbolGet(uint32_t nAtom);
// Whether a constant exists at the atom, with its value copied under the lock.
bool FixedSymbolValue(uint32_t nAtom, int32_t* pnValue = nullptr);

// What scripts and the compile-time folders do. Create interns the name and, when no constant
// exists at that atom, makes one with the value and returns the atom; otherwise 0 and nothing
// changes. Delete looks the name up without adding it and removes its constant (freeing one
// created at run time; a registered record stays in its module's table): false when there was
// none. IsFixedSymbol: a constant exists under the name.
uint32_t CreateFixedSymbol(const char* pszName, int32_t nValue);
bool DeleteFixedSymbol(const char* pszName);
bool IsFixedSymbol(const char* pszName);
// The number of named constants.
uint32_t FixedSymbolCount();
// The atoms of every named constant, ascending.
std::vector<uint32_t> FixedSymbolAtoms();
// Whether a constant exists at the atom, with its comment copied under the lock (a run-time
// constant may be deleted by another thread right after).
bool FixedSymbolComment(uint32_t nAtom, std::string* pComment);
