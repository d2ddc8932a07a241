#include "script/sysfuncs/OutputSysfuncs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;

class OutputSysfuncs : public CSysfuncTest {};

TEST_F(OutputSysfuncs, OutJoinsByBlanksAndOutAddWithout) {
    SimInit();
    SysfuncRegisterTable(OutputSysfuncTable());
    std::vector<std::string> lines;
    ScriptOutputHook fnPrevious =
        SetScriptOutputHook([&](const std::string& strLine) { lines.push_back(strLine); });
    CPoly args[3] = {CPoly::Int(1), CPoly::Int(22), CPoly::Int(-3)};
    CPoly result;
    for (const char* pszName : {"Out", "OutAdd"}) {
        // Each head takes no argument; its chain goes on to one, then to any number.
        const SysfuncRecord* pHead = SysfuncLookupName(pszName);
        ASSERT_TRUE(pHead);
        EXPECT_EQ(pHead->m_nMaxArgs, 0);
        ASSERT_TRUE(pHead->m_pNext && pHead->m_pNext->m_pNext);
        EXPECT_EQ(pHead->m_pNext->m_nMaxArgs, 1);
        EXPECT_EQ(pHead->m_pNext->m_pNext->m_nMaxArgs, kSysfuncVariadic);
        SimCallSysfunc(*pHead, result, 0, args);
        SimCallSysfunc(*pHead->m_pNext, result, 1, args);
        SimCallSysfunc(*pHead->m_pNext->m_pNext, result, 3, args);
        EXPECT_TRUE(result.IsNil());
    }
    SetScriptOutputHook(std::move(fnPrevious));
    EXPECT_EQ(lines, (std::vector<std::string>{"", "1", "1 22 -3", "", "1", "122-3"}));
}

}  // namespace
