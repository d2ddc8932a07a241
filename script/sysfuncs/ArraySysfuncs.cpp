#include "script/sysfuncs/ArraySysfuncs.h"

#include "script/runtime/SimArray.h"

namespace {

// A fixed VM primitive's record from what its argument errors name.
SysfuncRecord ArrayRecord(const CArgCheck& check, SysfuncHandler pHandler) {
    SysfuncRecord record = SysfuncFixedRecord(check.m_pszName, pHandler, uint8_t(check.m_nMasks),
                                              {}, check.m_nResult, check.m_pszHelp);
    for (uint32_t i = 0; i < check.m_nMasks; ++i) record.m_aArgMasks[i] = check.m_pMasks[i];
    return record;
}

// The forms with one to four indices: the head and its three variants, linked.
struct CIndexChain {
    SysfuncRecord m_variants[kArrayMaxIndices - 1];

    SysfuncRecord Head(const CArgCheck (&checks)[kArrayMaxIndices],
                       const SysfuncHandler (&handlers)[kArrayMaxIndices], bool bNamedVariants) {
        for (uint32_t i = 1; i < kArrayMaxIndices; ++i) {
            SysfuncRecord& variant = m_variants[i - 1];
            variant = ArrayRecord(checks[i], handlers[i]);
            // Unnamed variants take the head's name when it is registered.
            if (!bNamedVariants) variant.m_pszName = nullptr;
            variant.m_pszHelp = nullptr;
            variant.m_pNext = i + 1 < kArrayMaxIndices ? &m_variants[i] : nullptr;
        }
        SysfuncRecord head = ArrayRecord(checks[0], handlers[0]);
        head.m_pNext = &m_variants[0];
        return head;
    }
};

}  // namespace

std::span<SysfuncRecord> ArraySysfuncTable() {
    static CIndexChain index, get, store;
    static SysfuncRecord buildVariadic = [] {
        SysfuncRecord record = ArrayRecord(kArrayBuildNArgCheck, SimArrayBuild);
        record.m_nMinArgs = 0;
        record.m_nMaxArgs = kSysfuncVariadic;
        record.m_pszName = nullptr;
        record.m_pszHelp = nullptr;
        return record;
    }();
    static SysfuncRecord table[] = {
        ArrayRecord(kArrayCreateArgCheck, SimArrayCreate),
        [] {
            SysfuncRecord head = ArrayRecord(kArrayBuildArgCheck, SimArrayBuild);
            head.m_pNext = &buildVariadic;
            return head;
        }(),
        ArrayRecord(kASizeArgCheck, SimASize),
        ArrayRecord(kAAddArgCheck, SimAAdd),
        ArrayRecord(kALenArgCheck, SimALen),
        ArrayRecord(kAMaxArgCheck, SimAMax),
        index.Head(kArrayIndexArgCheck,
                   {SimArrayIndex, SimArrayIndex2, SimArrayIndex3, SimArrayIndex4}, true),
        get.Head(kArrayGetArgCheck, {SimArrayGet, SimArrayGet2, SimArrayGet3, SimArrayGet4}, false),
        store.Head(kArrayStoreArgCheck,
                   {SimArrayStore, SimArrayStore2, SimArrayStore3, SimArrayStore4}, true),
        ArrayRecord(kArrayPutArgCheck, SimArrayPut),
        ArrayRecord(kArraySwapArgCheck, SimArraySwap),
    };
    return table;
}
