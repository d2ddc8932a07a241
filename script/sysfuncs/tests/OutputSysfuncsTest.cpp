#include "script/sysfuncs/shell/OutputSysfuncs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/threads/TaskQueue.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/machine/SystemSysfuncs.h"
#include "script/sysfuncs/testing/ShellHooksFake.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CShellHooksFake;
using sysfunctest::CSysfuncTest;
using Lines = std::vector<std::string>;

class OutputSysfuncs : public CSysfuncTest {
protected:
    void SetUp() override {
        CSysfuncTest::SetUp();
        SimInit();
        SysfuncRegisterTable(OutputSysfuncTable());
        SysfuncRegisterTable(SystemSysfuncTable());
        // The machine installs its own report; the test's goes over it.
        CaptureErrors();
    }
    void TearDown() override {
        SimExit();
        CSysfuncTest::TearDown();
    }
    // Calls the variant of the name's chain that takes the arguments, as the compiler binds it.
    static void Call(const char* pszName, const std::vector<CPoly>& args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_TRUE(pRecord);
        while (pRecord->m_nMaxArgs < args.size() && pRecord->m_pNext) pRecord = pRecord->m_pNext;
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        EXPECT_TRUE(result.IsNil());
    }
    // The values refer to the characters: literals, or strings that outlive the call.
    static CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
    static CPoly Str(const std::string& s) { return CPoly::String(s.data(), uint32_t(s.size())); }
    static CPoly Str(std::string&&) = delete;
    // What the trace log received while fn ran, without the lines of its opening and closing.
    template <class Fn>
    static std::string Logged(Fn&& fn) {
        std::string strText = sysfunctest::TraceLogWhile(fn);
        size_t nStart = strText.find(" started ");
        size_t nEnd = strText.rfind("Exit ");
        if (nStart == std::string::npos || nEnd == std::string::npos) return strText;
        nStart = strText.find('\n', nStart) + 1;
        return strText.substr(nStart, nEnd - nStart);
    }
};

TEST_F(OutputSysfuncs, HeadsTakeNoArgumentThenOneThenAny) {
    struct Case { const char* pszName; const char* pszVariadicOf; };
    for (const Case& c : {Case{"Out", "Out"}, Case{"QOut", "Out"}, Case{"OutAdd", "OutAdd"}}) {
        SCOPED_TRACE(c.pszName);
        const SysfuncRecord* pHead = SysfuncLookupName(c.pszName);
        ASSERT_TRUE(pHead);
        EXPECT_EQ(pHead->m_nMaxArgs, 0);
        ASSERT_TRUE(pHead->m_pNext && pHead->m_pNext->m_pNext);
        EXPECT_EQ(pHead->m_pNext->m_nMaxArgs, 1);
        EXPECT_EQ(pHead->m_pNext->m_pNext->m_nMaxArgs, kSysfuncVariadic);
        EXPECT_EQ(pHead->m_pNext->m_pHandler, SysfuncLookupName("Out")->m_pNext->m_pHandler);
        EXPECT_EQ(pHead->m_pNext->m_pNext->m_pHandler,
                  SysfuncLookupName(c.pszVariadicOf)->m_pNext->m_pNext->m_pHandler);
    }
    // Out and QOut share their variant records.
    EXPECT_EQ(SysfuncLookupName("Out")->m_pNext, SysfuncLookupName("QOut")->m_pNext);
    EXPECT_NE(SysfuncLookupName("Out")->m_pNext, SysfuncLookupName("OutAdd")->m_pNext);
    const SysfuncRecord* pOwner = SysfuncLookupName("OwnerOut");
    ASSERT_TRUE(pOwner);
    EXPECT_EQ(pOwner->m_nMinArgs, 0);
    EXPECT_EQ(pOwner->m_nMaxArgs, kSysfuncVariadic);
    EXPECT_STREQ(SysfuncLookupName("QOut")->m_pszHelp, "see Out()");
}

TEST_F(OutputSysfuncs, LinesGoToTheLogViewAndTheConsole) {
    CShellHooksFake windows;
    std::string a500(500, 'a'), a441(441, 'a'), a443(443, 'a');
    struct Case { const char* pszName; std::vector<CPoly> args; Lines expect; };
    const std::vector<Case> cases = {
        {"Out", {CPoly::Int(1), Str("a"), CPoly::Bool(true)},
         {"AddLines 4 1 a TRUE", "Console 1 a TRUE"}},
        {"QOut", {CPoly::Int(1), CPoly::Int(22), CPoly::Int(-3)},
         {"AddLines 4 1 22 -3", "Console 1 22 -3"}},
        {"OutAdd", {Str("a"), Str("b")}, {"AddLines 4 ab", "Console ab"}},
        {"OutAdd", {CPoly::Int(1), CPoly::Int(22), CPoly::Int(-3)},
         {"AddLines 4 122-3", "Console 122-3"}},
        {"Out", {CPoly::Int(7)}, {"AddLines 4 7", "Console 7"}},
        // Forms without argument leave the console alone.
        {"Out", {}, {"AddLines 4 "}},
        {"OutAdd", {}, {"AddLines 4 "}},
        // Cut at 443 characters, the last becoming ">"; later arguments are dropped.
        {"Out", {Str(a500)}, {"AddLines 4 " + a500.substr(0, 442) + ">", "Console " + a500.substr(0, 442) + ">"}},
        {"OutAdd", {Str(a443)}, {"AddLines 4 " + a443, "Console " + a443}},
        {"Out", {Str("x"), Str(a500), Str("y")},
         {"AddLines 4 x " + a500.substr(0, 440) + ">", "Console x " + a500.substr(0, 440) + ">"}},
        // The last text may fill the line; a text followed by a blank, or any of OutAdd, not.
        {"Out", {Str("x"), Str(a441)}, {"AddLines 4 x " + a441, "Console x " + a441}},
        {"Out", {Str(a443), Str("y")}, {"AddLines 4 " + a443.substr(0, 442) + ">", "Console " + a443.substr(0, 442) + ">"}},
        {"OutAdd", {Str("x"), Str(a441), Str("y")},
         {"AddLines 4 x" + a441 + ">", "Console x" + a441 + ">"}},
        // OwnerOut hands its text as kind 1, which the view splits, and never the console.
        {"OwnerOut", {Str("a|b")}, {"AddLines 1 a|b"}},
        {"OwnerOut", {Str("a"), CPoly::Int(2)}, {"AddLines 1 a 2"}},
        {"OwnerOut", {}, {"AddLines 1 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + " of " + std::to_string(c.args.size()));
        Call(c.pszName, c.args);
        EXPECT_EQ(windows.Take(), c.expect);
    }
    for (const sysfunctest::CWindowCall& call : windows.Calls()) EXPECT_TRUE(call.bMainThread);
}

TEST_F(OutputSysfuncs, WithoutALogViewLinesGoToTheTraceLog) {
    CShellHooksFake windows;
    windows.SetWindows(0, 0x100102);
    std::string a443(443, 'a');
    EXPECT_EQ(Logged([] { Call("Out", {Str("x")}); }), "x\n");
    EXPECT_EQ(windows.Take(), Lines{"Console x"});
    EXPECT_EQ(Logged([] { Call("Out", {}); }), "\n");
    EXPECT_EQ(Logged([] { Call("OwnerOut", {Str("a|b")}); }), "a|b\n");
    // A full OwnerOut line is marked as cut even when it fitted.
    EXPECT_EQ(Logged([&] { Call("OwnerOut", {Str(a443)}); }), a443.substr(0, 442) + ">\n");
    EXPECT_EQ(Logged([&] { Call("Out", {Str(a443)}); }), a443 + "\n");
    EXPECT_EQ(windows.Take(), Lines{"Console " + a443});
    windows.SetWindows(0, 0);
    EXPECT_EQ(Logged([] { Call("OutAdd", {Str("a"), Str("b")}); }), "ab\n");
    EXPECT_TRUE(windows.Take().empty());
}

// The windows belong to the main thread: a script thread's line is sent there, and the thread
// goes on only once the windows have taken it.
TEST_F(OutputSysfuncs, AScriptThreadWaitsForTheMainThreadsDelivery) {
    CShellHooksFake windows;
    size_t nCallsWhenReturned = 0;
    sysfunctest::RunOnScriptThread([&] {
        Call("Out", {Str("from a thread")});
        nCallsWhenReturned = windows.Calls().size();
    });
    EXPECT_EQ(nCallsWhenReturned, 2u);
    std::vector<sysfunctest::CWindowCall> calls = windows.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].strCall, "AddLines 4 from a thread");
    EXPECT_EQ(calls[1].strCall, "Console from a thread");
    EXPECT_TRUE(calls[0].bMainThread);
    EXPECT_TRUE(calls[1].bMainThread);
}

// Window messages reach no window: the call is reported with its first argument.
TEST_F(OutputSysfuncs, MessagesAreRestrictedAndMemberNamesWantAnInstance) {
    struct Case { const char* pszName; std::vector<CPoly> args; const char* pszResult; const char* pszReport; };
    const Case cases[] = {
        {"SendMessage", {CPoly::Int(1), CPoly::Int(2)}, "-1", "Attempt to call Sysfunc 'SendMessage(1)'"},
        {"SendMessage", {}, "-1", "Attempt to call Sysfunc 'SendMessage(NIL)'"},
        {"PostMessage", {CPoly::Int(65536), CPoly::Int(16)}, "TRUE",
         "Attempt to call Sysfunc 'PostMessage(65536)'"},
        {"MemberNames", {CPoly::Int(5)}, "ARRAY (0)", "Arg 1 for sysfunc 'MemberNames' has type INT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        ASSERT_TRUE(pRecord);
        size_t nBefore = Errors().size();
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(c.args.size()), c.args.data());
        EXPECT_STREQ(result.AsText(), c.pszResult);
        ExpectNewReport(nBefore, c.pszReport);
    }
}

}  // namespace
