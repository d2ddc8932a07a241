// What the compiler reads of the registered records, while the registry is up.
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/SyntaxTree.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using sysfunctest::CSysfuncTest;

CPoly HandlerOne(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(1); }

// Puts its argument count, plus 100, in place of the call.
int FoldToCount(CCompiler& c, CTreeNode*& pArgSlot, uint32_t nArgs) {
    pArgSlot = AstNewInt(c, int32_t(100 + nArgs));
    return 1;
}

class SysfuncCompile : public CSysfuncTest {
protected:
    // The compact text of one expression compiled in a FUNCTION body.
    std::string Tree(const char* pszText) {
        CompilerOptionBlock options = kUserOptionDefaults;
        options[kOptStrict] = 0;
        options[kOptQuiet] = 1;
        CCompiler c(options);
        c.SetSource(pszText);
        std::string strTree;
        bool bDone = c.Run([&] {
            c.PrepareEntry(kSourceFunction);
            c.NextToken();
            strTree = AstTreeText(c, ParseExpression(c));
        });
        return bDone ? strTree : "<ended>";
    }
};

TEST_F(SysfuncCompile, TheRegistryReachesTheCompilerWhileItIsUp) {
    SysfuncRecord table[] = {
        SysfuncFixedRecord("Plain", HandlerOne, 1, {kPolyInt}, kPolyString, "(n) plain"),
        SysfuncFixedRecord("Folded", HandlerOne, 2, {kPolyInt, kPolyInt}, kPolyInt, "(a, b)"),
    };
    table[1].m_pFolder = FoldToCount;
    ASSERT_EQ(SyscallInit(), 1);
    SysfuncRegisterTable(table);

    EXPECT_EQ(Tree("Plain(1)"), "SYSCALL Plain 1\n  INT 1\n");
    const void* pRecord = CompilerSysfuncLookup(Symbols.Find("Plain"));
    ASSERT_EQ(pRecord, &table[0]);
    CSysfuncFacts facts = CompilerSysfuncFacts(pRecord);
    EXPECT_EQ(facts.m_nMinArgs, 1u);
    EXPECT_EQ(facts.m_nMaxArgs, 1u);
    EXPECT_EQ(facts.m_nResult, uint32_t(kPolyString));
    EXPECT_TRUE(facts.m_bHandler);
    EXPECT_FALSE(facts.m_bFolder);
    // FOLDFUNC is on in the user block: the folder's node stands for the call.
    EXPECT_EQ(Tree("Folded(1, 2) + 1"), "INT 103\n");

    EXPECT_EQ(SyscallExit(), 1);
    EXPECT_EQ(CompilerSysfuncLookup(Symbols.Find("Plain")), nullptr);
    EXPECT_EQ(Tree("Plain(1)"), "CALL Plain (late) 1\n  INT 1\n")
        << "an unknown name is a FUNCTION";
}

}  // namespace
