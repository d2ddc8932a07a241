/*
 * Tests the raising of application exceptions, the reset of the floating-point state and the
 * reporting of math errors. A raise builds a record with code, file, line and code addresses,
 * shows it to an optional hook and throws a type that matches the kind of error. The tests raise
 * from one known function, so that recorded addresses can be checked against its place in memory.
 */
#include "base/errors/AppException.h"

#include <gtest/gtest.h>

#include <cfenv>

#include "base/tests/ReportTestUtil.h"
#include "platform/process/ModuleTable.h"

namespace {

using namespace reporttest;

using AppExceptionTest = ReportTest;

// The hook is a plain function without a context argument, so it leaves what it saw in globals.
// The record is copied for comparison after the throw.
CExceptionRecord g_hooked;
int g_nHooked = 0;
void RecordRaise(const CExceptionRecord& record) {
    g_hooked = record;
    ++g_nHooked;
}

// Kept out of line so that the function has an address range of its own. Inlined into a test, the
// raise site would lie outside the range that InFunction checks. The cases need no break because
// each raise throws.
__attribute__((noinline)) void RaiseHere(int nKind) {
    switch (nKind) {
        case 0: RaiseAppCppException("Akasha", 100);
        case 1: RaiseAppException("Ovutil", 1547);
        default: RaiseScriptException("SimRT", 7);
    }
}

// Where a function's code lies, roughly: its entry and a generous size.
bool InFunction(uintptr_t nAddress, void (*fn)(int)) {
    uintptr_t nEntry = reinterpret_cast<uintptr_t>(fn);
    // The entry itself does not count, since an address recorded at a raise lies behind the first
    // instruction. The 4096 bytes are an estimate, so a neighbouring function may match too.
    return nAddress > nEntry && nAddress < nEntry + 4096;
}

TEST_F(AppExceptionTest, RaisesCarryCodeFileLineAndTheirType) {
    struct Case { int nKind; uint32_t nCode; const char* pszFile; int nLine; };
    for (auto [nKind, nCode, pszFile, nLine] : std::initializer_list<Case>{
             {0, 0xE06D7360, "Akasha", 100},
             {1, 0xE06D7361, "Ovutil", 1547},
             {2, 0xE06D7362, "SimRT", 7}}) {
        SCOPED_TRACE(nKind);
        try {
            RaiseHere(nKind);
        } catch (const CAppException& e) {
            EXPECT_EQ(e.Code(), nCode);
            EXPECT_STREQ(e.File(), pszFile);
            EXPECT_EQ(e.Line(), nLine);
            EXPECT_EQ(e.Record().m_nParams, 2u);
            EXPECT_EQ(e.Record().m_nFlags, 0u);
            EXPECT_FALSE(e.Record().Continuable());
            // The recorded address must be the place that called the raise, not one inside the
            // raising function.
            EXPECT_TRUE(InFunction(e.Record().m_nIp, RaiseHere));
            // Comparing the kind with the outcome of the cast checks both directions: the right
            // type is thrown, and it is not one of the other two.
            EXPECT_EQ(nKind == 0, dynamic_cast<const CAppCppException*>(&e) != nullptr);
            EXPECT_EQ(nKind == 1, dynamic_cast<const CFatalAppException*>(&e) != nullptr);
            EXPECT_EQ(nKind == 2, dynamic_cast<const CScriptException*>(&e) != nullptr);
        }
    }
}

TEST_F(AppExceptionTest, TheRaiseHookSeesTheRecordBeforeUnwinding) {
    g_nHooked = 0;
    // The hook applies to the whole process, so it is taken out again at the end. Left in place,
    // it would go on recording the raises of later tests.
    SetRaiseHook(RecordRaise);
    try {
        RaiseHere(2);
    } catch (const CScriptException& e) {
        EXPECT_EQ(g_nHooked, 1);
        EXPECT_EQ(g_hooked.m_nCode, e.Code());
        // The hook and the handler must see the same raise, down to its address.
        EXPECT_EQ(g_hooked.m_nIp, e.Record().m_nIp);
    }
    SetRaiseHook(nullptr);
}

// The stack walk of a raise finds the code addresses of its callers: the site in RaiseHere
// and further up this test.
TEST_F(AppExceptionTest, RaiseRecordsCodeAddressesOfItsCallers) {
    try {
        RaiseHere(0);
    } catch (const CAppException& e) {
        const CExceptionRecord& record = e.Record();
        // At least two addresses are needed: the raise site and one caller above it.
        ASSERT_GT(record.m_nStackCodes, 1u);
        EXPECT_LE(record.m_nStackCodes, kMaxStackCodes);
        bool bSite = false;
        for (uint32_t i = 0; i < record.m_nStackCodes; ++i) {
            EXPECT_TRUE(platform::IsCodeAddress(record.m_aStackCodes[i]));
            // The position of the site in the list is left open, so the whole list is searched.
            bSite = bSite || InFunction(record.m_aStackCodes[i], RaiseHere);
        }
        EXPECT_TRUE(bSite);
    }
}

TEST(ResetFPU, ClearsFlagsAndMasksEveryException) {
    // Spoils the state first: traps enabled, a flag set, rounding changed. The raised FE_INEXACT
    // is not among the enabled traps, as an enabled one would stop the test with a signal.
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW);
    feraiseexcept(FE_INEXACT);
    fesetround(FE_UPWARD);
    ResetFPU();
    // fegetexcept names the exceptions that trap, so 0 means that all of them are masked.
    EXPECT_EQ(fegetexcept(), 0);
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(fegetround(), FE_TONEAREST);
#if defined(__x86_64__)
    // The x87 unit and SSE have separate control registers, and resetting one leaves the other as
    // it was. The expected values are the usual defaults: exceptions masked and rounding to
    // nearest, with 64-bit precision for x87 and no flags set in MXCSR.
    uint16_t nControl = 0;
    uint32_t nMxcsr = 0;
    __asm__ volatile("fnstcw %0" : "=m"(nControl));
    __asm__ volatile("stmxcsr %0" : "=m"(nMxcsr));
    EXPECT_EQ(nControl, 0x037F);
    EXPECT_EQ(nMxcsr, 0x1F80u);
#endif
}

TEST(MathError, Names) {
    struct Case { int nType; const char* pszName; };
    // The types 0 and 7 lie just outside the named range of 1 to 6 and must give "Unknown".
    for (auto [nType, pszName] : std::initializer_list<Case>{
             {1, "Argument domain"}, {2, "Argument singularity."}, {3, "Result too large"},
             {4, "Result too small to be represented"}, {5, "Total loss of significance"},
             {6, "Partial loss of significance"}, {0, "Unknown"}, {7, "Unknown"}}) {
        EXPECT_STREQ(MathErrorName(nType), pszName);
    }
}

TEST_F(AppExceptionTest, MathErrorIsReportedWithItsArguments) {
    CaptureTrace();
    // Answers the expected box with IDIGNORE, so the report returns to the handler and its result
    // can be checked.
    RecordBoxes({IDIGNORE});
    ShowInternal = 1;
    // The values are the type, the function name, two arguments and the result. They all differ,
    // so a swapped pair would show in the text, where they appear with six decimals.
    EXPECT_EQ(MathErrorHandler({1, "log", -1.0, 0.5, -2.25}), 0);
    const char* pszText =
        "Math error 'Argument domain' in C function 'log'\nParameter(s): -1.000000 (, "
        "0.500000)\nResult: -2.250000";
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, pszText);
    EXPECT_EQ(m_boxes[0].strCaption, "Error in OVSys(399)");
    // The trace joins the box's caption and text with a colon, so both outputs carry the same
    // message.
    EXPECT_EQ(Trace(), std::string("Error in OVSys(399): ") + pszText + "\n");
}

}  // namespace
