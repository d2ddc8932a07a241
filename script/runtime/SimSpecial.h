#pragma once

// Runtime services for other subsystems: the displayed part of special furniture and routine
// names, the atom of a text marked with tildes, the furniture rename hook into script, the
// posture lookup with PostureToJointArr, and the comparators of the array sorts.
#include <cstdint>
#include <functional>

#include "base/math/Vector.h"
#include "script/runtime/SimError.h"

// The displayed part of a special name: after the first "_" from index 9 for "__FN…", from
// index 5 for "__DE…", "__DO…" and "__CA…", else after the last "_" of a name that begins with
// "_" and does not end with "_RFU". Null for none.
const char* SpecialRoutineSuffix(const char* pszName);

// The atom of the text between the first "~" and the next one (or the end), added to Symbols.
// 0 when the text has no "~" or nothing follows it.
uint32_t TildeAtom(const char* pszText);

// Asks the script FUNCTION "__FurnRename"(name, x, y, z, b, vector) for a new name. 1 when it
// gave a non-empty STRING shorter than the buffer: the name (with its NUL) is in the buffer and
// the vector holds what the FUNCTION left in its VECTOR argument. Else 0 and both unchanged.
int FurnRenameHook(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector);
// Forgets the FUNCTION found by FurnRenameHook (the routine table was replaced).
void FurnRenameForget();

// A posture of the actor model: its joints, 16 bytes each.
struct CPostureJoint {
    uint32_t m_nAtom;
    int32_t m_nValues[3];
};
static_assert(sizeof(CPostureJoint) == 16);
struct CPosture {
    uint32_t m_nJoints = 0;
    const CPostureJoint* m_pJoints = nullptr;
};
// The posture of an atom from the actor model's cache (the actors' port), or null after "Posture
// '%s' invalid" at the frame and cell given.
const CPosture* PostureByAtom(RuntimeThread& thread, uint32_t nAtom, CPoly* pFrame,
                              const CCell* pCell);

extern const CArgCheck kPostureToJointArrArgCheck;
// (posture): SYMBOL or STRING (entered as a symbol) → {joint, v1, v2, v3, …}.
CPoly SimPostureToJointArr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// The comparators of the array sorts: negative, 0 or positive. Each reads the payload only of
// elements of its own type; the unique ones make the first of an equal pair NIL.
int CompareInts(const CPoly& a, const CPoly& b);
int CompareIntsUnique(CPoly& a, const CPoly& b);
int CompareStrings(const CPoly& a, const CPoly& b);
int CompareStringsNoCase(const CPoly& a, const CPoly& b);
int CompareStringsNoCaseUnique(CPoly& a, const CPoly& b);
int CompareSymbolNames(const CPoly& a, const CPoly& b);
// Texts byte by byte as unsigned characters up to the first NUL, folded by the 1252 case table
// for the no-case form; a proper prefix orders first.
int CompareTexts(const char* pA, const char* pB);
int CompareTextsNoCase(const char* pA, const char* pB);
