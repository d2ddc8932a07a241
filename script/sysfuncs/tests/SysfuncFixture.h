#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace sysfunctest {

// What the trace log received while fn ran: the log is opened for it and removed afterwards.
template <class Fn>
std::string TraceLogWhile(Fn&& fn) {
    OpenProgramLog(EProgramLog::Error);
    std::string strPath = ErrorLogFile()->Path();
    fn();
    CloseProgramLog(EProgramLog::Error);
    std::ifstream in(strPath);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(strPath);
    return text.str();
}

// A fresh registry over a fresh Symbols, with every run-time error report recorded.
class CSysfuncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        CaptureErrors();
    }
    // Run-time error reports go to m_errors, over the port installed now; the one installed
    // before the test comes back at its end.
    void CaptureErrors() {
        m_pCapture.reset();
        m_pCapture = std::make_unique<testasm::CRunTimeErrorCapture>([this](const char* pszText) {
            std::lock_guard lock(m_mutex);
            m_errors.push_back(pszText);
        });
    }
    void TearDown() override {
        m_pCapture.reset();
        SyscallExit();
        SymbolsExit();
    }
    std::vector<std::string> Errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    // Exactly one report came after the first nBefore, and it begins with strReport.
    void ExpectNewReport(size_t nBefore, const std::string& strReport) {
        std::vector<std::string> errors = Errors();
        ASSERT_EQ(errors.size(), nBefore + 1);
        EXPECT_EQ(errors.back().substr(0, strReport.size()), strReport) << errors.back();
    }

    std::mutex m_mutex;
    std::vector<std::string> m_errors;
    std::unique_ptr<testasm::CRunTimeErrorCapture> m_pCapture;
};

// With the machine and the system-function tables set up, and calls by name.
class CRegisteredSysfuncTest : public CSysfuncTest {
protected:
    void SetUp() override {
        CSysfuncTest::SetUp();
        SimInit();
        ASSERT_EQ(SyscallInit(), 1);
        // SimInit installs the machine's own report; the tests read the texts.
        CaptureErrors();
    }

    CPoly CallByName(const char* pszName, std::initializer_list<CPoly> args) {
        return CallWith(pszName, args.begin(), uint32_t(args.size()));
    }
    CPoly CallWith(const char* pszName, const std::vector<CPoly>& args) {
        return CallWith(pszName, args.data(), uint32_t(args.size()));
    }
    // Along an overload chain, the record for the count, as the compiler picks it.
    CPoly CallWith(const char* pszName, const CPoly* pArgs, uint32_t nArgs) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        while (pRecord && pRecord->m_pNext && pRecord->m_nMaxArgs < nArgs)
            pRecord = pRecord->m_pNext;
        CPoly result = CPoly::Symbol(777);
        if (pRecord) SimCallSysfunc(*pRecord, result, nArgs, pArgs);
        return result;
    }
};

// The reports of native code (type errors, invalid atoms) come as message boxes: while one of
// these lives they are shown, recorded and answered with Ignore, so that the reporting code
// carries on.
class CIgnoredBoxes {
public:
    CIgnoredBoxes() {
        ShowInternal = 1;
        MainViewWindow = 1;
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          std::lock_guard lock(m_mutex);
                          m_boxes.push_back(strText);
                          return IDIGNORE;
                      });
    }
    ~CIgnoredBoxes() {
        ShowInternal = 0;
        MainViewWindow = 0;
    }
    CIgnoredBoxes(const CIgnoredBoxes&) = delete;
    CIgnoredBoxes& operator=(const CIgnoredBoxes&) = delete;

    std::vector<std::string> Take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_boxes, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_boxes;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

}  // namespace sysfunctest
