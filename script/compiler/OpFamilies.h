#pragma once

// The numbered families the compiler emits, reached by typed reference: a member is its
// family's first instruction and a distance, so a form the list lacks is a build error rather
// than a failed lookup while a script compiles. Each family is checked here to be contiguous
// and of the length the emitter relies on.
#include <cassert>
#include <cstdint>

#include "script/runtime/Instructions.h"

struct COpFamily {
    EOp m_first;
    EOp m_last;
    uint32_t m_nCount;
};

inline constexpr COpFamily kOpFamilies[] = {
    {EOp::OpPushInt0, EOp::OpPushInt16, 17},
    {EOp::OpPushIntM1, EOp::OpPushIntM16, 16},
    {EOp::OpRetLoc1, EOp::OpRetLoc16, 16},
    {EOp::OpPushLoc1, EOp::OpPushLoc16, 16},
    {EOp::OpPopLoc1, EOp::OpPopLoc16, 16},
    {EOp::OpPushParam1, EOp::OpPushParam8, 8},
    {EOp::OpPushGlobal1, EOp::OpPushGlobal16, 16},
    {EOp::OpPushMem0, EOp::OpPushMem63, 64},
    {EOp::OpPopMem0, EOp::OpPopMem31, 32},
    {EOp::OpArrayGet1, EOp::OpArrayGet4, 4},
    {EOp::OpArrayGetChecked1, EOp::OpArrayGetChecked4, 4},
    {EOp::OpArrayPut1, EOp::OpArrayPut4, 4},
    {EOp::OpSetLocTrue1, EOp::OpSetLocTrue16, 16},
    {EOp::OpSetLocFalse1, EOp::OpSetLocFalse16, 16},
    {EOp::OpSetLocZero1, EOp::OpSetLocZero6, 6},
    {EOp::OpSetLocOne1, EOp::OpSetLocOne6, 6},
    {EOp::OpSetLocInt1, EOp::OpSetLocInt6, 6},
    {EOp::OpIncLoc1, EOp::OpIncLoc6, 6},
    {EOp::OpIncLocPush1, EOp::OpIncLocPush6, 6},
    {EOp::OpDecLoc1, EOp::OpDecLoc6, 6},
    {EOp::OpDecLocPush1, EOp::OpDecLocPush6, 6},
    {EOp::OpCallPrim0, EOp::OpCallPrim10, 11},
    {EOp::OpCallPrimVoid0, EOp::OpCallPrimVoid10, 11},
    {EOp::OpShl1, EOp::OpShl4, 4},
    {EOp::OpShr1, EOp::OpShr4, 4},
    {EOp::OpShlLoc1, EOp::OpShlLoc4, 4},
    {EOp::OpShrLoc1, EOp::OpShrLoc4, 4},
};

constexpr bool FamiliesContiguous() {
    for (const COpFamily& family : kOpFamilies)
        if (uint32_t(family.m_last) - uint32_t(family.m_first) + 1 != family.m_nCount) return false;
    return true;
}
static_assert(FamiliesContiguous());

constexpr uint32_t FamilyLength(EOp first) {
    for (const COpFamily& family : kOpFamilies)
        if (family.m_first == first) return family.m_nCount;
    return 0;
}

// Member n (from 0) of the family that begins with first.
constexpr EOp Family(EOp first, uint32_t n) {
    assert(n < FamilyLength(first));
    return EOp(uint32_t(first) + n);
}

// The shifts by a constant with forms of their own: 1 to 4 in a family, 8, 16 and 24 named;
// EOp::Count for any other count.
constexpr EOp ShiftByConstant(bool bLeft, bool bLocal, int32_t k) {
    if (k >= 1 && k <= 4) {
        EOp first = bLocal ? (bLeft ? EOp::OpShlLoc1 : EOp::OpShrLoc1)
                           : (bLeft ? EOp::OpShl1 : EOp::OpShr1);
        return Family(first, uint32_t(k - 1));
    }
    struct CNamed {
        int32_t k;
        EOp shl, shr, shlLoc, shrLoc;
    };
    constexpr CNamed kNamed[] = {
        {8, EOp::OpShl8, EOp::OpShr8, EOp::OpShlLoc8, EOp::OpShrLoc8},
        {16, EOp::OpShl16, EOp::OpShr16, EOp::OpShlLoc16, EOp::OpShrLoc16},
        {24, EOp::OpShl24, EOp::OpShr24, EOp::OpShlLoc24, EOp::OpShrLoc24},
    };
    for (const CNamed& named : kNamed)
        if (named.k == k) return bLocal ? (bLeft ? named.shlLoc : named.shrLoc)
                                        : (bLeft ? named.shl : named.shr);
    return EOp::Count;
}
