#pragma once

#include <cstdint>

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
// The constant of an atom of FixedSymbols, or null.
const FixedSymbolRecord* FixedSymbolGet(uint32_t nAtom);
// The number of named constants.
uint32_t FixedSymbolCount();
