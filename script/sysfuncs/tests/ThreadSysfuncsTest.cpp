// The records of the thread, entry and reference functions: found by name with their signature,
// and callable through the record.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "base/errors/AppException.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/testing/Assembler.h"
#include "script/sysfuncs/machine/ThreadSysfuncs.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;
using testasm::CAssembler;

using ThreadSysfuncs = sysfunctest::CRegisteredSysfuncTest;

// The expected signature is the text SysfuncHelpText builds from the record, so a wrong result or
// argument mask shows up here as a different string.
TEST_F(ThreadSysfuncs, EachIsFoundByNameWithItsSignature) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    const Case cases[] = {
        {"Thread", "POINTER <- ( SYMBOL/STRING )"},
        {"SuspendThread", "NUM <- ( POINTER )"},
        {"ResumeThread", "NUM <- ( POINTER )"},
        {"ThreadCount", "NUM <- ()"},
        {"StackSize", "NUM <- ()"},
        {"IsMainThread", "BOOL <- ()"},
        {"CanThrow", "BOOL <- ()"},
        {"DeRef", "ANY <- ( POINTER )"},
        {"AssignRef", "ANY <- ( POINTER, ANY )"},
    };
    for (auto [pszName, pszSignature] : cases) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_STREQ(pRecord->m_pszName, pszName);
        EXPECT_NE(pRecord->m_pHandler, nullptr);
        EXPECT_EQ(SysfuncHelpText(*pRecord), pszSignature);
        EXPECT_GT(std::string(pRecord->m_pszHelp).size(), 2u);
    }
    EXPECT_EQ(CallByName("IsMainThread", {}), CPoly::Bool(1));
    EXPECT_EQ(CallByName("CanThrow", {}), CPoly::Bool(0));
    // The count is compared with ThreadCount() itself, as the number of threads is not this test's
    // to fix.
    EXPECT_EQ(CallByName("ThreadCount", {}), CPoly::Int(ThreadCount()));
}

// Both are shared between the test and the script thread it starts, hence atomic.
std::atomic<bool> g_bRelease{false};
std::atomic<int> g_nAfterCall{0};

// Holds the script thread inside a primitive until the test lets it go, so that it cannot end
// while it is being suspended and resumed.
CPoly WaitRelease(RuntimeThread&, CPoly*, uint32_t) {
    while (!g_bRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return {};
}
// Counts the runs of the routine called after the wait, which proves that the thread went on.
CPoly NoteAfterCall(RuntimeThread&, CPoly*, uint32_t) {
    ++g_nAfterCall;
    return {};
}

// The script thread runs "waiter", which blocks in WaitRelease and then calls "after". Each call
// answers the count before it: two suspends give 0 and 1, three resumes give 2, 1 and 0, the last
// on a thread that is no longer suspended.
TEST_F(ThreadSysfuncs, SuspendAndResumeThroughTheRecordsAnswerThePreviousCount) {
    testasm::CTestRoutineTable routines;
    CAssembler waiter(Symbols.Add("waiter"), 0, 0);
    waiter.Op(EOp::OpCallPrimVoid0).Handler(WaitRelease);
    waiter.Call(EOp::OpCall, Symbols.Add("after"), 0).Op(EOp::OpRetNil);
    routines.Install(waiter.Finish());
    CAssembler after(Symbols.Add("after"), 0, 0);
    after.Op(EOp::OpCallPrimVoid0).Handler(NoteAfterCall).Op(EOp::OpRetNil);
    routines.Install(after.Finish());
    // The globals outlive a test run, so they are reset before the thread starts.
    g_bRelease = false;
    g_nAfterCall = 0;

    // The class is right but no thread has this handle. The answer is -1 because 0 is a valid
    // previous count.
    CPoly unknown = CPoly::Pointer(0x7FFF, kAtomThreadHandle);
    EXPECT_EQ(CallByName("SuspendThread", {unknown}), CPoly::Int(-1));
    EXPECT_EQ(CallByName("ResumeThread", {unknown}), CPoly::Int(-1));

    // By name as a STRING: the symbol exists already.
    CPoly handle = CallByName("Thread", {CPoly::String("waiter", 6)});
    ASSERT_EQ(handle.m_nTag, kPolyPointer);
    EXPECT_EQ(handle.PtrClass(), kAtomThreadHandle);
    ASSERT_GT(int32_t(handle.PtrValue()), 0);
    EXPECT_EQ(CallByName("SuspendThread", {handle}), CPoly::Int(0));
    EXPECT_EQ(CallByName("SuspendThread", {handle}), CPoly::Int(1));
    EXPECT_EQ(CallByName("ResumeThread", {handle}), CPoly::Int(2));
    EXPECT_EQ(CallByName("ResumeThread", {handle}), CPoly::Int(1));
    EXPECT_EQ(CallByName("ResumeThread", {handle}), CPoly::Int(0));
    // The release must come before the join, which would otherwise wait for a thread that keeps
    // polling.
    g_bRelease = true;
    SimJoinThreads();
    EXPECT_EQ(g_nAfterCall, 1);
}

TEST_F(ThreadSysfuncs, StaleReferenceIsRaisedAsAccessViolation) {
    // A REF naming a GLOBAL slot of another thread's serial.
    CPoly forged = CPoly::Pointer(0, kAtomRef);
    // The 28 one bits fill bits 34 to 61 and the single bit lands in 62; bits 0 to 33 stay zero.
    forged.m_nWord1 = uint64_t(0xFFFFFFF) << 34 | uint64_t(1) << 62;
    try {
        CallByName("DeRef", {forged});
        // Reached only when DeRef returns, which is the failure.
        ADD_FAILURE() << "no exception";
    } catch (const CAppException& e) {
        EXPECT_EQ(e.Code(), 0xC0000005u);
        // In an access violation a first parameter of 0 stands for a read.
        EXPECT_EQ(e.Record().m_aParams[0], 0u);
    }
}

}  // namespace
