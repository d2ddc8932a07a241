#pragma once

// A machine with the test routine table for the instruction tests: the machine started, routines
// made with the test assembler and run through a native entry, run-time error texts recorded
// instead of reported (the instructions carry on after them).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/AppHooks.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace simopstest {

class CSimOpsTest : public runtimetest::CRuntimeTest {
protected:
    void SetUp() override {
        CRuntimeTest::SetUp();
        SimInit();
        m_pThread = &CurrentRuntimeThread();
        for (uint32_t g = 0; g < kGlobalSlots; ++g) m_pThread->m_pGlobalPage[g] = CPoly{};
        m_table = std::make_unique<testasm::CTestRoutineTable>();
        m_previousError =
            SetRunTimeErrorHook([this](const char* pszText) { m_errors.push_back(pszText); });
    }
    void TearDown() override {
        SetRunTimeErrorHook(std::move(m_previousError));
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
    // Calls the routine through the native entry, which is expected to answer nExpectRc.
    CPoly Call(const char* pszName, std::vector<CPoly> args, int nExpectRc = 1) {
        CPoly result = CPoly::Symbol(12345);
        EXPECT_EQ(
            SimCallFunction(Atom(pszName), result, uint32_t(args.size()), args.data(), *m_pThread),
            nExpectRc);
        return result;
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
    CPoly& Global(uint32_t g) { return m_pThread->m_pGlobalPage[g]; }
    // The errors reported since the last take.
    std::vector<std::string> TakeErrorList() { return std::exchange(m_errors, {}); }
    // The same, joined by "|".
    std::string TakeErrors() {
        std::string strAll;
        for (const std::string& strError : TakeErrorList())
            strAll += (strAll.empty() ? "" : "|") + strError;
        return strAll;
    }

    RuntimeThread* m_pThread = nullptr;
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
    std::vector<std::string> m_errors;
    RunTimeErrorHook m_previousError;
};

// A heap string of the calling thread.
inline CPoly HeapString(const char* pszText) { return CPoly::String(TextToSpan(pszText)); }
inline std::string TextOf(const CPoly& v) {
    return v.m_nTag == kPolyString ? std::string(v.Chars(), v.Length()) : "<not a STRING>";
}

}  // namespace simopstest
