#pragma once

// The numbered families the compiler emits, reached by typed reference: a member is its
// family's first instruction and a distance. The bounds are the list's own family rows, so a
// family is written in one place; each is checked here to be rows of one shape.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "script/runtime/Instructions.h"

struct COpFamily {
    EOp m_first;
    EOp m_last;
};

inline constexpr COpFamily kOpFamilies[] = {
#define SCRIPT_OP(name, operands, alias, sysfunc, pop, push, flow)
#define SCRIPT_FAMILY(first, last) {EOp::first, EOp::last},
#include "script/runtime/Instructions.inc"
#undef SCRIPT_FAMILY
#undef SCRIPT_OP
};

constexpr bool SameText(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Every member has the first one's operands, pushed values and flow; the popped values are
// the same for all, or one more with each member (the forms by count of values).
constexpr bool FamiliesAreOfOneShape() {
    for (const COpFamily& family : kOpFamilies) {
        if (family.m_last < family.m_first) return false;
        const COpInfo& first = kOpInfo[uint32_t(family.m_first)];
        const COpInfo& last = kOpInfo[uint32_t(family.m_last)];
        int32_t nStep = last.m_nPop == first.m_nPop ? 0 : 1;
        for (uint32_t i = uint32_t(family.m_first) + 1; i <= uint32_t(family.m_last); ++i) {
            const COpInfo& member = kOpInfo[i];
            int32_t nPop = first.m_nPop + nStep * int32_t(i - uint32_t(family.m_first));
            if (!SameText(member.m_pszOperands, first.m_pszOperands) || member.m_nPop != nPop ||
                member.m_nPush != first.m_nPush || member.m_flow != first.m_flow)
                return false;
        }
    }
    return true;
}
static_assert(FamiliesAreOfOneShape());

// The number of members of the family that begins with first; 0 when no family begins there.
constexpr uint32_t FamilyLength(EOp first) {
    for (const COpFamily& family : kOpFamilies)
        if (family.m_first == first) return uint32_t(family.m_last) - uint32_t(family.m_first) + 1;
    return 0;
}

// Member n (from 0) of the family that begins with first. A member the family lacks would be
// another instruction: it ends the compilation as an internal error, in every build.
constexpr EOp Family(EOp first, uint32_t n) {
    if (n >= FamilyLength(first))
        throw std::out_of_range("no member " + std::to_string(n) + " in the family of " +
                                kOpInfo[uint32_t(first) < kOpCount ? uint32_t(first) : 0].m_pszName);
    return EOp(uint32_t(first) + n);
}

// The shifts by a constant with forms of their own: 1 to 4 in a family, 8, 16 and 24 named;
// EOp::Count for any other count.
constexpr EOp ShiftByConstant(bool bLeft, bool bLocal, int32_t k) {
    EOp first = bLocal ? (bLeft ? EOp::OpShlLoc1 : EOp::OpShrLoc1)
                       : (bLeft ? EOp::OpShl1 : EOp::OpShr1);
    if (k >= 1 && uint32_t(k - 1) < FamilyLength(first)) return Family(first, uint32_t(k - 1));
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
