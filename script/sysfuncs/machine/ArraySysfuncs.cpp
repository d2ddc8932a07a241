#include "script/sysfuncs/machine/ArraySysfuncs.h"

#include "script/runtime/SimArray.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/SimSpecial.h"

namespace {

// The forms with one to four indices: the head and its three variants, linked.
struct CIndexChain {
    SysfuncRecord m_variants[kArrayMaxIndices - 1];

    SysfuncRecord Head(const CArgCheck (&checks)[kArrayMaxIndices],
                       const SysfuncHandler (&handlers)[kArrayMaxIndices], bool bNamedVariants) {
        for (uint32_t i = 1; i < kArrayMaxIndices; ++i) {
            SysfuncRecord& variant = m_variants[i - 1];
            variant = SysfuncPrimitiveRecord(checks[i], handlers[i]);
            // Unnamed variants take the head's name when it is registered.
            if (!bNamedVariants) variant.m_pszName = nullptr;
            variant.m_pszHelp = nullptr;
            variant.m_pNext = i + 1 < kArrayMaxIndices ? &m_variants[i] : nullptr;
        }
        SysfuncRecord head = SysfuncPrimitiveRecord(checks[0], handlers[0]);
        head.m_pNext = &m_variants[0];
        return head;
    }
};

}  // namespace

std::span<SysfuncRecord> ArraySysfuncTable() {
    static CIndexChain index, get, store;
    static SysfuncRecord buildVariadic = [] {
        SysfuncRecord record = SysfuncPrimitiveRecord(kArrayBuildNArgCheck, SimArrayBuild);
        record.m_nMinArgs = 0;
        record.m_nMaxArgs = kSysfuncVariadic;
        record.m_pszName = nullptr;
        record.m_pszHelp = nullptr;
        return record;
    }();
    static SysfuncRecord fillVariants[2] = {
        SysfuncPrimitiveRecord(kAFillArgCheck[1], SimAFill),
        SysfuncPrimitiveRecord(kAFillArgCheck[2], SimAFill),
    };
    static const bool bFillLinked = [] {
        for (SysfuncRecord& variant : fillVariants) variant.m_pszName = variant.m_pszHelp = nullptr;
        fillVariants[0].m_pNext = &fillVariants[1];
        return true;
    }();
    (void)bFillLinked;
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(kArrayCreateArgCheck, SimArrayCreate),
        [] {
            SysfuncRecord head = SysfuncPrimitiveRecord(kArrayBuildArgCheck, SimArrayBuild);
            head.m_pNext = &buildVariadic;
            return head;
        }(),
        SysfuncPrimitiveRecord(kASizeArgCheck, SimASize),
        SysfuncPrimitiveRecord(kAAddArgCheck, SimAAdd),
        SysfuncPrimitiveRecord(kALenArgCheck, SimALen),
        SysfuncPrimitiveRecord(kAMaxArgCheck, SimAMax),
        index.Head(kArrayIndexArgCheck,
                   {SimArrayIndex, SimArrayIndex2, SimArrayIndex3, SimArrayIndex4}, true),
        get.Head(kArrayGetArgCheck, {SimArrayGet, SimArrayGet2, SimArrayGet3, SimArrayGet4}, false),
        store.Head(kArrayStoreArgCheck,
                   {SimArrayStore, SimArrayStore2, SimArrayStore3, SimArrayStore4}, true),
        SysfuncPrimitiveRecord(kArrayPutArgCheck, SimArrayPut),
        SysfuncPrimitiveRecord(kArraySwapArgCheck, SimArraySwap),
        SysfuncPrimitiveRecord(kACloneShallowArgCheck, SimACloneShallow),
        SysfuncPrimitiveRecord(kADelArgCheck, SimADel),
        SysfuncPrimitiveRecord(kADeleteArgCheck, SimADelete),
        SysfuncPrimitiveRecord(kAInsArgCheck, SimAIns),
        [] {
            SysfuncRecord head = SysfuncPrimitiveRecord(kAFillArgCheck[0], SimAFill);
            head.m_pNext = &fillVariants[0];
            return head;
        }(),
        SysfuncPrimitiveRecord(kATailArgCheck, SimATail),
        [] {
            // The separator may be omitted.
            SysfuncRecord head = SysfuncPrimitiveRecord(kJoinArgCheck, SimJoin);
            head.m_nMinArgs = 1;
            return head;
        }(),
        SysfuncPrimitiveRecord(kPostureToJointArrArgCheck, SimPostureToJointArr),
        SysfuncPrimitiveRecord(kASortIntArgCheck, SimASortInt),
        SysfuncPrimitiveRecord(kASortIntUniqueArgCheck, SimASortIntUnique),
        SysfuncPrimitiveRecord(kASortStrArgCheck, SimASortStr),
        SysfuncPrimitiveRecord(kASortStriArgCheck, SimASortStri),
        SysfuncPrimitiveRecord(kASortStriUniqueArgCheck, SimASortStriUnique),
        SysfuncPrimitiveRecord(kASortSymbolArgCheck, SimASortSymbol),
        SysfuncPrimitiveRecord(kAScanArgCheck, SimAScan),
        // One function under two names.
        SysfuncPrimitiveRecord(kAShakeArgCheck, SimAShake),
        SysfuncPrimitiveRecord(kArrayShakeArgCheck, SimAShake),
        SysfuncPrimitiveRecord(kAEvalArgCheck, SimAEval),
        SysfuncPrimitiveRecord(kAEvalAArgCheck, SimAEvalA),
        SysfuncPrimitiveRecord(kARandomIndexArgCheck, SimARandomIndex),
        SysfuncPrimitiveRecord(kARandomArgCheck, SimARandom),
        [] {
            // Any number of arguments, none included; the count is the call's operand.
            SysfuncRecord record = SysfuncPrimitiveRecord(kPRandomArgCheck, SimPRandom);
            record.m_nMinArgs = 0;
            record.m_nMaxArgs = kSysfuncVariadic;
            return record;
        }(),
    };
    return table;
}
