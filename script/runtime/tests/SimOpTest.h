#pragma once

// A fixture for instruction tests: the machine started, a stand-in routine table, and the
// run-time errors recorded instead of reported. Run assembles a routine whose parameters are the
// arguments, lets the test fill in its body and returns its top value.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/AppHooks.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/RuntimeTest.h"

namespace runtimetest {

class COpTest : public CRuntimeTest {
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
        m_table.reset();
        CRuntimeTest::TearDown();
    }

    uint32_t Atom(const char* pszName) { return Symbols.Add(pszName); }
    const testasm::CTestRoutine& Install(testasm::CAssembler& code) {
        return m_table->Install(code.Finish());
    }

    // Runs body with the arguments as parameters 1, 2, ... and answers the value it leaves on
    // top (OpRetTop follows the body).
    CPoly Run(const std::function<void(testasm::CAssembler&)>& body, std::vector<CPoly> args = {},
              uint32_t nLocals = 0) {
        testasm::CAssembler a(Atom("op_test"), uint32_t(args.size()), nLocals);
        body(a);
        a.Op(EOp::OpRetTop);
        Install(a);
        CPoly result = CPoly::Symbol(12345);
        EXPECT_EQ(SimCallFunction(Atom("op_test"), result, uint32_t(args.size()), args.data(),
                                  *m_pThread),
                  1);
        return result;
    }

    // The errors reported so far, taken.
    std::vector<std::string> TakeErrors() { return std::exchange(m_errors, {}); }

    RuntimeThread* m_pThread = nullptr;
    std::unique_ptr<testasm::CTestRoutineTable> m_table;
    std::vector<std::string> m_errors;
    RunTimeErrorHook m_previousError;
};

}  // namespace runtimetest
