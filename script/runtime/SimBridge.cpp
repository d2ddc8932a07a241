// What the native-call bridges need besides their labels: the debug check of a handler's result.
#include <cstdio>
#include <cstdlib>

#include "script/runtime/SimInternal.h"

namespace sim {

namespace {

// Bits the tag does not use are zero.
bool IsNormalised(const CPoly& v) {
    // Each tag has its own rule for the payload, since code such as PolyEqual compares whole words
    // and a stray bit would make equal values differ.
    switch (v.m_nTag) {
        case kPolyNil:
            return v.m_nWord1 == 0 && v.m_nWord2 == 0;
        case kPolyBool:
        case kPolySymbol:
        case kPolyColor:
            return v.m_nWord2 == 0 && v.m_nWord1 >> 32 == 0;
        case kPolyInt:
            // The word must be its own low half sign-extended: INT -1 passes as 0xFFFFFFFFFFFFFFFF
            // and fails as 0x00000000FFFFFFFF.
            return v.m_nWord2 == 0 && v.m_nWord1 == uint64_t(int64_t(int32_t(v.m_nWord1)));
        case kPolyReal:
        case kPolyArray:
        case kPolyVector:
            return v.m_nWord2 == 0;
        case kPolyString:
        case kPolyInstance:
        case kPolyCom:
            return true;
        case kPolyPointer:
            return v.m_nWord1 >> 32 == 0;
        default:
            return false;
    }
}

}  // namespace

// kBridgeAnyTag lifts only the test of the type; the payload is still checked. A result that fails
// is printed with its handler's address and ends the process.
void BridgeResultCheck(SysfuncHandler pHandler, uint32_t nTag, const CPoly& result) {
    if ((nTag == kBridgeAnyTag || result.m_nTag == nTag) && IsNormalised(result)) return;
    std::fprintf(stderr, "Sysfunc handler %p returned {0x%X, 0x%X, 0x%llX} to a bridge of %s\n",
                 reinterpret_cast<void*>(pHandler), result.m_nTag, result.m_nWord2,
                 static_cast<unsigned long long>(result.m_nWord1),
                 nTag == kBridgeAnyTag ? "any type" : PolyTypeName(nTag));
    std::abort();
}

}  // namespace sim
