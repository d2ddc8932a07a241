/*
 * Puts the program-wide report variables and the symbol table into a known state around a test,
 * and can turn message boxes into a recorded list.
 */
#include "script/runtime/tests/RuntimeTest.h"

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "script/runtime/AtomTable.h"

namespace runtimetest {

namespace {

void ResetReportState() {
    ShowInternal = 0;
    BoxesForced = false;
    ZombieMode = 0;
    ExitSystem = 0;
    ReportNesting = kReportNestingStart;
    MainViewWindow = 0;
}

}  // namespace

void CRuntimeTest::SetUp() {
    // Comes before SymbolsInit, so that a report during start-up does not act on values left by an
    // earlier test.
    ResetReportState();
    ASSERT_TRUE(SymbolsInit());
}

void CRuntimeTest::TearDown() {
    SymbolsExit();
    ResetReportState();
}

void CRuntimeTest::RecordBoxes() {
    // Both values stay set until TearDown resets them.
    ShowInternal = 1;
    MainViewWindow = 1;
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                  [this](const std::string& strText, const std::string& strCaption, uint32_t) {
                      m_boxes.push_back({strText, strCaption});
                      return IDIGNORE;
                  });
}

std::vector<std::string> CRuntimeTest::BoxTexts() const {
    std::vector<std::string> texts;
    for (const CBox& box : m_boxes) texts.push_back(box.strText);
    return texts;
}

}  // namespace runtimetest
