#pragma once

// A machine with the test routine table for the instruction tests: the machine started, routines
// made with the test assembler and run through a native entry, run-time error texts recorded
// instead of reported (the instructions carry on after them). CSimMachineTest is the machine
// alone, for tests of the reports themselves.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/program/AppHooks.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace simopstest {

// The elements of an array; a stand-in symbol when the value is not one.
inline std::vector<CPoly> Elements(const CPoly& array) {
    if (array.m_nTag != kPolyArray) return {CPoly::Symbol(99999)};
    const ArrayHead* pHead = array.Head();
    return {pHead->m_pElements, pHead->m_pElements + pHead->m_nCount};
}

// TRY Lcatch; body; ENDTRY; Lcatch: JUMP Lend; ENDTRY keeping the value; RETURN it; Lend: ...
inline void EmitTryReturningCaught(testasm::CAssembler& a, const std::function<void()>& body) {
    int catchCell = a.NewLabel(), end = a.NewLabel();
    a.Jump(EOp::OpTry, catchCell);
    body();
    a.Op(EOp::OpEndTry);
    a.Bind(catchCell).Jump(EOp::OpJump, end);
    a.Op(EOp::OpEndTryKeep).Op(EOp::OpRetTop);
    a.Bind(end);
}

// Waits for a condition another thread makes true; a generous bound keeps a broken run finite.
template <class TCondition>
bool WaitFor(TCondition condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A thread of its own runtime thread running body, ended when body returns.
template <class TBody>
std::thread ScriptThread(TBody body) {
    return std::thread([body] {
        RuntimeThread& thread = NewRuntimeThread();
        body(thread);
        SimThreadEnd(thread);
    });
}

// The started machine alone: GLOBAL page cleared, the test routine table; run-time errors are
// reported as usual.
class CSimMachineTest : public runtimetest::CRuntimeTest {
protected:
    void SetUp() override {
        CRuntimeTest::SetUp();
        SimInit();
        m_pThread = &CurrentRuntimeThread();
        for (uint32_t g = 0; g < kGlobalSlots; ++g) m_pThread->m_pGlobalPage[g] = CPoly{};
        m_table = std::make_unique<testasm::CTestRoutineTable>();
    }
    void TearDown() override {
        // The thread outlives the test; what it recorded must not point into freed routines.
        m_pThread->m_pCurFrame = m_pThread->m_pErrFrame = nullptr;
        m_pThread->m_pCurCell = m_pThread->m_pErrCell = nullptr;
        m_table.reset();
        CRuntimeTest::TearDown();
    }

    uint32_t Atom(const char* pszName) { return Symbols.Add(pszName); }
    const testasm::CTestRoutine& Install(testasm::CAssembler& code) {
        return m_table->Install(code.Finish());
    }

    RuntimeThread* m_pThread = nullptr;
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
};

// The machine with run-time error texts recorded (from any thread) instead of reported.
class CSimOpsTest : public CSimMachineTest {
protected:
    void SetUp() override {
        CSimMachineTest::SetUp();
        m_pErrors = std::make_unique<testasm::CRunTimeErrorCapture>([this](const char* pszText) {
            std::lock_guard guard(m_errorsLock);
            m_errors.push_back(pszText);
        });
    }
    void TearDown() override {
        m_pErrors.reset();
        CSimMachineTest::TearDown();
    }

    // Calls the routine through the native entry of the thread, which is expected to answer
    // nExpectRc.
    CPoly Call(RuntimeThread& thread, const char* pszName, std::vector<CPoly> args = {},
               int nExpectRc = 1) {
        CPoly result = CPoly::Symbol(12345);
        EXPECT_EQ(
            SimCallFunction(Atom(pszName), result, uint32_t(args.size()), args.data(), thread),
            nExpectRc);
        return result;
    }
    CPoly Call(const char* pszName, std::vector<CPoly> args = {}, int nExpectRc = 1) {
        return Call(*m_pThread, pszName, std::move(args), nExpectRc);
    }
    // Runs body with the arguments as parameters 1, 2, ... and answers the value it leaves on
    // top (OpRetTop follows the body).
    CPoly Run(const std::function<void(testasm::CAssembler&)>& body, std::vector<CPoly> args = {},
              uint32_t nLocals = 0) {
        testasm::CAssembler a(Atom("op_test"), uint32_t(args.size()), nLocals);
        body(a);
        a.Op(EOp::OpRetTop);
        Install(a);
        return Call("op_test", std::move(args));
    }
    // Runs the code with the arguments as parameters; the sentinel pushed first must lie below
    // what the code leaves (nLeft values: 1 for a result, 0 for a store), so the instruction
    // replaced exactly its own values. Answers the result.
    CPoly RunBalanced(const std::function<void(testasm::CAssembler&)>& body,
                      std::vector<CPoly> args = {}, uint32_t nLeft = 1) {
        testasm::CAssembler a(Atom("runner"), uint32_t(args.size()), 0);
        a.Op(EOp::OpPushInt).Int(1000);
        body(a);
        if (nLeft == 0) a.Op(EOp::OpPushNil);
        a.Op(EOp::OpArrayBuild).Int(2).Op(EOp::OpRetTop);
        Install(a);
        std::vector<CPoly> pair = Elements(Call("runner", std::move(args)));
        EXPECT_EQ(pair.size(), 2u);
        if (pair.size() != 2) return {};
        EXPECT_EQ(pair[1], CPoly::Int(1000));
        return pair[0];
    }
    // Calls a sysfunc handler directly.
    CPoly Handler(SysfuncHandler pHandler, std::vector<CPoly> args) {
        return SimCallHandler(*m_pThread, pHandler, uint32_t(args.size()), args.data());
    }
    CPoly& Global(uint32_t g) { return m_pThread->m_pGlobalPage[g]; }
    // The errors reported since the last take.
    std::vector<std::string> TakeErrorList() {
        std::lock_guard guard(m_errorsLock);
        return std::exchange(m_errors, {});
    }
    // The same, joined by "|".
    std::string TakeErrors() {
        std::string strAll;
        for (const std::string& strError : TakeErrorList())
            strAll += (strAll.empty() ? "" : "|") + strError;
        return strAll;
    }

    std::mutex m_errorsLock;
    std::vector<std::string> m_errors;
    std::unique_ptr<testasm::CRunTimeErrorCapture> m_pErrors;
};

// A heap string of the calling thread.
inline CPoly HeapString(const char* pszText) { return CPoly::String(TextToSpan(pszText)); }
inline std::string TextOf(const CPoly& v) {
    return v.m_nTag == kPolyString ? std::string(v.Chars(), v.Length()) : "<not a STRING>";
}

}  // namespace simopstest
