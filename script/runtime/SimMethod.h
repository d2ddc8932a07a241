#pragma once

// The cached method call OpCallMethod [cache state][method][bytes]: what its call site holds and
// the slow paths the instruction calls (resolving, the COM fallback, the receiver error and the
// stub of a removed method).
#include <cstdint>

#include "script/runtime/SimMachine.h"

// The handler of ComCall, which the automation layer installs: a variadic handler given the COM
// value, the method name as SYMBOL and the arguments (pArgs[0] is the COM value). Without it a
// method call on a COM value is reported as ComCall reports an object it cannot reach, and gives
// NIL. Answers the handler installed before.
SysfuncHandler SetComCallHandler(SysfuncHandler pHandler);

namespace sim {

// Cell 2 of a method call site: 0 while a thread holds the site, 1 while unresolved, otherwise the
// key of the class the method was resolved for (negated when the call inserts missing
// parameters). The key holds the class record number in its high half, so that no class meets
// the states 0 and 1, and compares with the receiver's number without a table lookup.
inline constexpr uint64_t kMethodSiteBusy = 0;
inline constexpr uint64_t kMethodSiteUnresolved = 1;
inline uint64_t MethodSiteKey(uint32_t nRecord) { return uint64_t(nRecord) << 32 | 2; }

// Takes the site's cell 2 (answers what it held; 0 means another thread holds it) and puts a
// state back. Cells 3 and 4 are read and written only by the thread that holds cell 2.
inline uint64_t TakeMethodSite(const CCell* pSite) {
    return __atomic_exchange_n(&const_cast<CCell*>(pSite)[1].m_nWord, kMethodSiteBusy,
                               __ATOMIC_ACQUIRE);
}
inline void PutMethodSite(const CCell* pSite, uint64_t nState) {
    __atomic_store_n(&const_cast<CCell*>(pSite)[1].m_nWord, nState, __ATOMIC_RELEASE);
}

// What the slow path decided: enter the method at m_pIp with m_nBytes of arguments (the passed
// values, and NILs for missing parameters, already lie from m_pSp), or, with m_nBytes 0, go on at
// m_pIp (the call again, or after it with the result on top).
struct CMethodStep {
    const CCell* m_pIp;
    CPoly* m_pSp;
    uint32_t m_nBytes;
};
// Every case of the call at pSite but a cache hit. For an INSTANCE receiver nState is what the
// instruction took from cell 2, so that the site is held unless it was 0; for other receivers it
// is not read.
CMethodStep MethodCallSlow(RuntimeThread& thread, const CCell* pSite, CPoly* sp, uint64_t nState);

// Whether a frame whose return cell is pReturn was entered by a method call site (then the site
// starts four cells before it).
bool IsMethodCallReturn(const CCell* pReturn);
// The stub of a removed method entered through the site: sp is the frame's first argument place
// and nFrameBytes its byte count. Moves the passed values back over the inserted NILs, resets the
// site so that the call looks the method up anew, and answers the position of the passed values.
CPoly* MethodSiteStub(const CCell* pSite, CPoly* sp, uint32_t nFrameBytes);

}  // namespace sim
