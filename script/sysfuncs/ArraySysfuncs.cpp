/*
 * Builds the static table that describes the array functions to the script system: names and
 * argument masks come from the runtime's argument checks, the handlers are the runtime's own
 * functions. A function with several argument counts is a chain through m_pNext, whose head sits
 * in the table while its variants live in statics beside it. Those statics must last as long as
 * the table, since the records keep raw pointers to them. The first call builds everything and
 * later calls return the same records.
 */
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
    // Holds the forms with two to four indices, so slot i - 1 belongs to checks[i]. The links
    // point into this array, so the object must not be copied or moved once Head has run.
    SysfuncRecord m_variants[kArrayMaxIndices - 1];

    SysfuncRecord Head(const CArgCheck (&checks)[kArrayMaxIndices],
                       const SysfuncHandler (&handlers)[kArrayMaxIndices], bool bNamedVariants) {
        for (uint32_t i = 1; i < kArrayMaxIndices; ++i) {
            SysfuncRecord& variant = m_variants[i - 1];
            variant = ArrayRecord(checks[i], handlers[i]);
            // Unnamed variants take the head's name when it is registered.
            if (!bNamedVariants) variant.m_pszName = nullptr;
            variant.m_pszHelp = nullptr;
            // With four forms, i = 1 links slot 0 to slot 1, i = 2 links slot 1 to slot 2, and i =
            // 3 ends the chain with null.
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
        // Replaces the fixed count that ArrayRecord took from the number of masks with an open
        // range from zero up.
        record.m_nMinArgs = 0;
        record.m_nMaxArgs = kSysfuncVariadic;
        record.m_pszName = nullptr;
        record.m_pszHelp = nullptr;
        return record;
    }();
    static SysfuncRecord fillVariants[2] = {
        ArrayRecord(kAFillArgCheck[1], SimAFill),
        ArrayRecord(kAFillArgCheck[2], SimAFill),
    };
    // A static initialiser makes the clearing and linking happen once, on the first call, and not
    // again when the table is asked for later.
    static const bool bFillLinked = [] {
        for (SysfuncRecord& variant : fillVariants) variant.m_pszName = variant.m_pszHelp = nullptr;
        fillVariants[0].m_pNext = &fillVariants[1];
        return true;
    }();
    (void)bFillLinked;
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
        ArrayRecord(kACloneShallowArgCheck, SimACloneShallow),
        ArrayRecord(kADelArgCheck, SimADel),
        ArrayRecord(kADeleteArgCheck, SimADelete),
        ArrayRecord(kAInsArgCheck, SimAIns),
        [] {
            SysfuncRecord head = ArrayRecord(kAFillArgCheck[0], SimAFill);
            head.m_pNext = &fillVariants[0];
            return head;
        }(),
        ArrayRecord(kATailArgCheck, SimATail),
        [] {
            // The separator may be omitted.
            SysfuncRecord head = ArrayRecord(kJoinArgCheck, SimJoin);
            head.m_nMinArgs = 1;
            return head;
        }(),
    };
    return table;
}
