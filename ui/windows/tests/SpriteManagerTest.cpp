// The graphic-resources module without a display: the names an atom list gives a combo box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"
#include "ui/windows/sprites/GraRes.h"

namespace spritemanagertest {

class GraRes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        // The dictionary reports a stale atom with a box: record it and answer Ignore, as a
        // user may, so that the fallback text comes back.
        ShowInternal = 1;
        MainViewWindow = 1;
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_boxes.push_back(strText);
                          return IDIGNORE;
                      });
    }
    void TearDown() override {
        SymbolsExit();
        ShowInternal = 0;
        MainViewWindow = 0;
    }

    std::vector<std::string> m_boxes;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(GraRes, StartAndEndSucceed) {
    EXPECT_EQ(GraResInit(), 1);
    EXPECT_EQ(GraResExit(), 1);
}

TEST_F(GraRes, AtomNamesInListOrderWithTheFallbackBeyondTheCount) {
    const uint32_t nWalker = Symbols.Add("Walker");
    const uint32_t nChair = Symbols.Add("chair");
    const uint32_t nBeyond = Symbols.Count() + 7;
    AtomList list;
    list.Push(nChair);
    list.Push(nBeyond);
    list.Push(nWalker);
    list.Push(38);  // a keyword keeps its fixed atom
    EXPECT_EQ(AtomListNames(list),
              (std::vector<std::string>{"chair", std::to_string(nBeyond), "Walker", "CLASS"}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Invalid atom #" + std::to_string(nBeyond));

    AtomList empty;
    EXPECT_TRUE(AtomListNames(empty).empty());
}

}  // namespace spritemanagertest
