/*
 * Pairs the array handlers with their argument checks in one static table of records. A function
 * with several argument counts is a head record with linked variants: the head sits in the table,
 * while its variants live in separate statics that the head points to. Those statics must
 * therefore last as long as the table, and links between the variants themselves have to be set as
 * well before a caller follows the chain.
 */
#include "script/sysfuncs/machine/ArraySysfuncs.h"

#include "script/runtime/SimArray.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/SimSpecial.h"

namespace {

// The forms with one to four indices: the head and its three variants, linked.
struct CIndexChain {
    // One entry fewer than there are index counts, as the form with one index is the head itself:
    // with four, entry 0 takes two indices and entry 2 takes four. The records are linked by
    // address, so a chain must not be moved or copied once Head has run.
    SysfuncRecord m_variants[kArrayMaxIndices - 1];

    // Fills the variants and returns the head by value, which works because the head points into
    // m_variants and no variant points back. The checks are kept by address and must outlive the
    // chain; the handlers are copied, so a braced temporary will do.
    SysfuncRecord Head(const CArgCheck (&checks)[kArrayMaxIndices],
                       const SysfuncHandler (&handlers)[kArrayMaxIndices], bool bNamedVariants) {
        for (uint32_t i = 1; i < kArrayMaxIndices; ++i) {
            SysfuncRecord& variant = m_variants[i - 1];
            // With four indices, i = 1 fills entry 0 and links entry 1, while i = 3 fills entry 2
            // and ends the chain.
            variant = SysfuncMake({.handler = handlers[i],
                                   .check = &checks[i],
                                   .next = i + 1 < kArrayMaxIndices ? &m_variants[i] : nullptr});
            // Unnamed variants take the head's name when it is registered.
            if (!bNamedVariants) variant.m_pszName = nullptr;
            // Cleared whether or not the variants keep their names.
            variant.m_pszHelp = nullptr;
        }
        return SysfuncMake({.handler = handlers[0], .check = &checks[0], .next = &m_variants[0]});
    }
};

}  // namespace

std::span<SysfuncRecord> ArraySysfuncTable() {
    static CIndexChain index, get, store;
    // The second form of SimArrayBuild, with a check of its own and any argument count from 0 up.
    static SysfuncRecord buildVariadic = [] {
        SysfuncRecord record = SysfuncMake({.handler = SimArrayBuild,
                                            .check = &kArrayBuildNArgCheck,
                                            .min = 0,
                                            .max = kSysfuncVariadic});
        record.m_pszName = nullptr;
        record.m_pszHelp = nullptr;
        return record;
    }();
    static SysfuncRecord fillVariants[2] = {
        SysfuncMake({.handler = SimAFill, .check = &kAFillArgCheck[1]}),
        SysfuncMake({.handler = SimAFill, .check = &kAFillArgCheck[2]}),
    };
    // The static initialiser runs once, on the first call, and links the variants before the table
    // is built. The flag itself carries no information.
    static const bool bFillLinked = [] {
        for (SysfuncRecord& variant : fillVariants) variant.m_pszName = variant.m_pszHelp = nullptr;
        fillVariants[0].m_pNext = &fillVariants[1];
        return true;
    }();
    (void)bFillLinked;
    // Each call hands out these same records, so what one caller writes into them is seen by the
    // next.
    static SysfuncRecord table[] = {
        SysfuncMake({.handler = SimArrayCreate, .check = &kArrayCreateArgCheck}),
        [] {
            SysfuncRecord head =
                SysfuncMake({.handler = SimArrayBuild, .check = &kArrayBuildArgCheck});
            head.m_pNext = &buildVariadic;
            return head;
        }(),
        SysfuncMake({.handler = SimASize, .check = &kASizeArgCheck}),
        SysfuncMake({.handler = SimAAdd, .check = &kAAddArgCheck}),
        SysfuncMake({.handler = SimALen, .check = &kALenArgCheck}),
        SysfuncMake({.handler = SimAMax, .check = &kAMaxArgCheck}),
        index.Head(kArrayIndexArgCheck,
                   {SimArrayIndex, SimArrayIndex2, SimArrayIndex3, SimArrayIndex4}, true),
        get.Head(kArrayGetArgCheck, {SimArrayGet, SimArrayGet2, SimArrayGet3, SimArrayGet4}, false),
        store.Head(kArrayStoreArgCheck,
                   {SimArrayStore, SimArrayStore2, SimArrayStore3, SimArrayStore4}, true),
        SysfuncMake({.handler = SimArrayPut, .check = &kArrayPutArgCheck}),
        SysfuncMake({.handler = SimArraySwap, .check = &kArraySwapArgCheck}),
        SysfuncMake({.handler = SimACloneShallow, .check = &kACloneShallowArgCheck}),
        SysfuncMake({.handler = SimADel, .check = &kADelArgCheck}),
        SysfuncMake({.handler = SimADelete, .check = &kADeleteArgCheck}),
        SysfuncMake({.handler = SimAIns, .check = &kAInsArgCheck}),
        [] {
            // The chain has three forms with one handler: the head uses check 0, the variants
            // behind it checks 1 and 2.
            SysfuncRecord head = SysfuncMake({.handler = SimAFill, .check = &kAFillArgCheck[0]});
            head.m_pNext = &fillVariants[0];
            return head;
        }(),
        SysfuncMake({.handler = SimATail, .check = &kATailArgCheck}),
        // The separator may be omitted.
        SysfuncMake({.handler = SimJoin, .check = &kJoinArgCheck, .min = 1}),
        SysfuncMake({.handler = SimASortInt, .check = &kASortIntArgCheck}),
        SysfuncMake({.handler = SimASortIntUnique, .check = &kASortIntUniqueArgCheck}),
        SysfuncMake({.handler = SimASortStr, .check = &kASortStrArgCheck}),
        SysfuncMake({.handler = SimASortStri, .check = &kASortStriArgCheck}),
        SysfuncMake({.handler = SimASortStriUnique, .check = &kASortStriUniqueArgCheck}),
        SysfuncMake({.handler = SimASortSymbol, .check = &kASortSymbolArgCheck}),
        SysfuncMake({.handler = SimAScan, .check = &kAScanArgCheck}),
        // One function under two names.
        SysfuncMake({.handler = SimAShake, .check = &kAShakeArgCheck}),
        SysfuncMake({.handler = SimAShake, .check = &kArrayShakeArgCheck}),
        SysfuncMake({.handler = SimAEval, .check = &kAEvalArgCheck}),
        SysfuncMake({.handler = SimAEvalA, .check = &kAEvalAArgCheck}),
        SysfuncMake({.handler = SimARandomIndex, .check = &kARandomIndexArgCheck}),
        SysfuncMake({.handler = SimARandom, .check = &kARandomArgCheck}),
        // Any number of arguments, none included; the count is the call's operand.
        SysfuncMake(
            {.handler = SimPRandom, .check = &kPRandomArgCheck, .min = 0, .max = kSysfuncVariadic}),
    };
    return table;
}
