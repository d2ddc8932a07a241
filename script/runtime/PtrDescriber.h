#pragma once

#include <cstddef>
#include <cstdint>

#include "script/runtime/Poly.h"

// The text of POINTER values of one class, written by the module that owns the objects. A
// describer writes into pszBuf (nSize bytes, 256) and returns non-zero when it wrote a text.
using PtrDescribeFn = int (*)(const CPoly& value, uint32_t nClassAtom, char* pszBuf, size_t nSize);

struct PtrDescriber {
    PtrDescribeFn m_fnDescribe;
    uint16_t m_nClassAtom;
};

// Binds the record to its class atom, replacing an earlier binding. Modules call it once at
// start-up.
void RegisterPtrDescriber(const PtrDescriber& describer);
// The describer bound to a class atom, or null.
PtrDescribeFn FindPtrDescriber(uint32_t nClassAtom);
// Forgets every binding (runtime shut-down).
void ClearPtrDescribers();
