/*
 * Implements the system functions Real and Ptr and the allocations behind vector and string
 * constants. Each handler tests its argument tags first and hands a mismatch to ArgErrorExit with
 * the CArgCheck record that names the function and its accepted types.
 */
#include "script/runtime/SimConst.h"

#include <cstring>

#include "base/math/Numeric.h"
#include "script/runtime/DynMemory.h"

namespace {

constexpr uint32_t kNumberMask[] = {kPolyNumber};
// One mask for each argument, in order; SimPtr2 tests the same types by hand, so the two must
// change together.
constexpr uint32_t kPtr2Masks[] = {kPolyNumber, kPolyInt | kPolySymbol};

// The value of a NUMBER argument; the caller has checked the tag.
int32_t PtrValueOf(const CPoly& n) {
    return n.m_nTag == kPolyReal ? RoundToInt(n.RealValue()) : n.IntValue();
}

}  // namespace

const CArgCheck kRealArgCheck = {"Real", "(n) <n> as REAL", kNumberMask, 1,
                                 kResultPrimitive | kPolyReal};
const CArgCheck kPtrArgCheck = {"Ptr", "(n[, sym]) POINTER of value <n> and class <sym>",
                                kNumberMask, 1, kResultPrimitive | kPolyPointer};
const CArgCheck kPtr2ArgCheck = {"Ptr", "(n[, sym]) POINTER of value <n> and class <sym>",
                                 kPtr2Masks, 2, kResultPrimitive | kPolyPointer};

namespace sim {

float* NewVector(RuntimeThread& thread, float x, float y, float z) {
    float* pXYZ = DynAllocVectorRaw(thread);
    pXYZ[0] = x;
    pXYZ[1] = y;
    pXYZ[2] = z;
    return pXYZ;
}

CPoly NewStringCopy(RuntimeThread& thread, const char* pChars, uint32_t nLength) {
    char* pCopy = DynAllocString(thread, int32_t(nLength));
    // A copy of length 0 is skipped because memcpy must not be given a null address, even for no
    // bytes.
    if (nLength) std::memcpy(pCopy, pChars, nLength);
    return CPoly::String(pCopy, nLength);
}

}  // namespace sim

CPoly SimReal(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    switch (pArgs[0].m_nTag) {
        case kPolyInt:
            return CPoly::Real(pArgs[0].IntValue());
        case kPolyReal:
            return pArgs[0];
        default:
            return ArgErrorExit(thread, kRealArgCheck, pArgs, 1);
    }
}

CPoly SimPtr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The tag is tested before PtrValueOf, which would read any type but REAL as an INT.
    if (!(pArgs[0].m_nTag & kPolyNumber)) return ArgErrorExit(thread, kPtrArgCheck, pArgs, 1);
    // The cast keeps a negative n within 32 bits: -1 becomes 0xFFFFFFFF.
    return CPoly::Pointer(uint32_t(PtrValueOf(pArgs[0])), 0);
}

CPoly SimPtr2(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!(pArgs[0].m_nTag & kPolyNumber) || !(pArgs[1].m_nTag & (kPolyInt | kPolySymbol)))
        return ArgErrorExit(thread, kPtr2ArgCheck, pArgs, 2);
    return CPoly::Pointer(uint32_t(PtrValueOf(pArgs[0])), pArgs[1].Word());
}
