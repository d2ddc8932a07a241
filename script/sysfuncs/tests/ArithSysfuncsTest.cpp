// The records of RoL and Exp: VM primitives whose handlers native code calls like any other.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>

#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using ArithSysfuncs = sysfunctest::CRegisteredSysfuncTest;

// The last check compares addresses, not contents: the lookup by name and the lookup by handler
// must lead to the same record.
TEST_F(ArithSysfuncs, RecordsArePrimitivesWithTheirSignature) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    for (auto [pszName, pszSignature] :
         {Case{"RoL", "NUM <- ( NUM, NUM )"}, Case{"Exp", "REAL <- ( NUM )"}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(SysfuncHelpText(*pRecord), pszSignature);
        EXPECT_EQ(pRecord, SysfuncFindByHandler(pRecord->m_pHandler));
    }
}

// In the first call 0x80000001 is rotated by 4: bit 0 moves to bit 4 and bit 31 wraps round to bit
// 3, which gives 0x18.
TEST_F(ArithSysfuncs, HandlersComputeAndReportLikeTheInstructions) {
    // RoL(nTimes, nBin): the second argument rotated by the first.
    EXPECT_EQ(CallByName("RoL", {CPoly::Int(4), CPoly::Int(int32_t(0x80000001))}),
              CPoly::Int(0x18));
    // The count 35.4 is rounded to 35, and 35 modulo 32 leaves 3, so 1 becomes 8.
    EXPECT_EQ(CallByName("RoL", {CPoly::Real(35.4), CPoly::Int(1)}), CPoly::Int(8));
    EXPECT_EQ(CallByName("Exp", {CPoly::Int(0)}), CPoly::Real(1.0));
    EXPECT_EQ(CallByName("Exp", {CPoly::Real(1.0)}), CPoly::Real(M_E));
    EXPECT_TRUE(Errors().empty());

    // BOOL and NIL do not count as NUM. The call still returns, with the zero of its result type,
    // and leaves one report.
    EXPECT_EQ(CallByName("RoL", {CPoly::Int(1), CPoly::Bool(1)}), CPoly::Int(0));
    EXPECT_EQ(CallByName("Exp", {CPoly{}}), CPoly::Real(0.0));
    // Asserted rather than expected, because the lines below index both entries.
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_EQ(Errors()[0],
              "Arg 2 for sysfunc 'RoL' has type BOOL instead of NUM\n"
              "(nTimes, nBin) <nBin> rotated left by <nTimes> bits");
    EXPECT_EQ(Errors()[1],
              "Arg 1 for sysfunc 'Exp' has type NIL instead of NUM\n"
              "(nExponent) e raised to the power of <nExponent>");
}

}  // namespace
