/*
 * Feeds short script bodies to the statement parser and compares what comes out: the printed tree,
 * the count of locals and the messages. Body wraps and parses a run of statements, Function takes
 * a text with its own header line, and both leave their results in the fixture. Those results
 * belong to the latest parse, so the checks on one text must come before the next text is parsed.
 * A result of 1 can still go with warnings, which is why several tests look at the messages as
 * well.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/compiler/Statement.h"
#include "script/compiler/tests/EntityTestUtil.h"

namespace {

using namespace compilertest;

class Statements : public CEntityTest {};

TEST_F(Statements, DeclarationWithInitialValuesMakesOneAssignmentEach) {
    // b has no initial value, so it yields no ASSIGNS but still takes slot 1. That is why c is
    // LOCAL 2 and three locals are counted for two assignments.
    ASSERT_EQ(Body("LOCAL a := 1, b, c := 2\n"), 1) << Messages();
    EXPECT_EQ(m_nLocals, 3u);
    EXPECT_EQ(m_strTree,
              "ASSIGNS\n  LOCAL 0 a\n  INT 1\n"
              "ASSIGNS\n  LOCAL 2 c\n  INT 2\n");
    EXPECT_EQ(Messages(), "");
}

TEST_F(Statements, DeclarationEndsAtTheLineEnd) {
    // The := on the next line starts a statement of its own, which nothing accepts.
    EXPECT_EQ(Body("LOCAL x\n:= 5\n"), 0);
    EXPECT_EQ(LastMessage(), "Unexpected token ':='");
}

TEST_F(Statements, DeclarationErrors) {
    // The levels differ by kind: bad syntax and the EXTERN conflict are 0, a repeated LOCAL is a
    // warning at 2, and a repeated LABEL is -1. The check looks at the last message, so the order
    // in which messages are reported matters here.
    struct {
        const char* pszBody;
        int nLevel;
        const char* pszMessage;
    } cases[] = {
        {"LOCAL 5\n", 0, "No valid name after LOCAL"},
        {"GLOBAL\n", 0, "No valid name after GLOBAL"},
        {"LOCAL a b\n", 0, "Bad syntax for LOCAL 'a'"},
        {"EXTERN e; LOCAL e\n", 0, "Naming conflict: 'e' already declared as EXTERN"},
        {"LOCAL a, a\n", 2, "Warning: LOCAL 'a' already declared"},
        {"LABEL l; LABEL l\n", -1, "LABEL 'l' already declared as 'LABEL'"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszBody);
        Body(test.pszBody);
        // Stops the test before back() is called on an empty list, which would be undefined
        // behaviour.
        ASSERT_FALSE(m_messages.empty());
        EXPECT_EQ(m_messages.back().nLevel, test.nLevel);
        EXPECT_EQ(LastMessage(), test.pszMessage);
    }
}

TEST_F(Statements, SharedDeclarationsUseTheirTables) {
    // Names declared GLOBAL or EXTERN take no local slot, so the count of locals stays 0 even
    // though g is assigned twice.
    ASSERT_EQ(Body("GLOBAL g := 1\nEXTERN e\ng := e\n"), 1) << Messages();
    EXPECT_NE(m_strTree.find("ASSIGNS\n  GLOBAL"), std::string::npos) << m_strTree;
    EXPECT_NE(m_strTree.find("EXTERN"), std::string::npos) << m_strTree;
    EXPECT_EQ(m_nLocals, 0u);
}

TEST_F(Statements, MissingEndNamesTheLineOfTheLastIfOrElseIf) {
    // The reported number is one higher than the line's place in this text: the IF is on the
    // second line and is reported as 3. ENDWHILE does not close the open IF, so the IF is what
    // gets reported.
    Body("WHILE TRUE\n  IF 1 > 2\n    LOOP\nENDWHILE\n");
    EXPECT_EQ(LastMessage(), "Missing END(IF) for IF/ELSEIF in line 3");
    // ELSEIF replaces the remembered line: it stands fourth in the text and is reported as 5, not
    // the 3 of its IF.
    Body("n := 1\nIF n > 1\n  EXIT\nELSEIF n > 2\n  EXIT\n");
    EXPECT_EQ(LastMessage(), "Missing END(IF) for IF/ELSEIF in line 5");
}

TEST_F(Statements, MissingTerminators) {
    struct {
        const char* pszBody;
        const char* pszMessage;
    } cases[] = {
        {"TRY\n  LOOP\n", "Missing END(TRY) in TRY"},
        {"WHILE TRUE\n  LOOP\n", "Missing END(WHILE) in WHILE"},
        {"REPEAT\n  LOOP\n", "Missing UNTIL in REPEAT"},
        {"FOR i := 1 TO 2\n  LOOP\n", "Missing NEXT in FOR...NEXT"},
        {"FOR 5 := 1 TO 2\nNEXT\n", "Bad index var in FOR...NEXT"},
        {"FOR i = 1 TO 2\nNEXT\n", "Missing := in FOR...NEXT"},
        {"FOR i := 1, 2\nNEXT\n", "Missing TO in FOR...NEXT"},
        {"DO 5\n", "Missing or bad action name in DO"},
        {"!\n", "Parser error in statements"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszBody);
        Body(test.pszBody);
        // Searches through the messages instead of taking the last one, so a case may produce
        // further messages after the expected one.
        EXPECT_TRUE(HasMessage(test.pszMessage)) << Messages();
    }
}

TEST_F(Statements, ForNextConsumesOnlyItsOwnIndex) {
    ASSERT_EQ(Body("FOR i := 1 TO 10 STEP 2\nNEXT i\n"), 1) << Messages();
    EXPECT_EQ(m_strTree, "FORNEXT\n  LOCAL 0 i\n  INT 1\n  INT 10\n  INT 2\n");
    // NEXT j leaves j to start the next statement.
    ASSERT_EQ(Body("FOR i := 1 TO 10\nNEXT j\n"), 1) << Messages();
    // j is new here and gets slot 1 by being mentioned. Standing alone it is a statement
    // expression, which costs a warning but leaves the result at 1.
    EXPECT_EQ(m_strTree,
              "FORNEXT\n  LOCAL 0 i\n  INT 1\n  INT 10\n"
              "statement expression\n  LOCAL 1 j\n");
    EXPECT_TRUE(HasMessage("Warning: statement expression: LOCAL"));
}

TEST_F(Statements, ConditionLinesComeFromTheirKeywords) {
    ASSERT_EQ(Body("x := 1\nWHILE x\n  x := 2\nEND\nREPEAT\nUNTIL x\n"), 1) << Messages();
    // The tree does not print lines; the Routine's tree is gone, so parse again and look.
    std::unique_ptr<CCompiler> p = MakeCompiler("WHILE x\n\nEND\nREPEAT\n\nUNTIL x\n", Options());
    CCompiler& c = *p;
    CTreeNode* pList = nullptr;
    // NextToken reads the first token before ParseStatements starts on it. The text has no header,
    // so lines count from 0: WHILE is 0, END 2, REPEAT 3 and UNTIL 5.
    ASSERT_TRUE(c.Run([&] {
        c.PrepareEntry(kSourceFunction);
        c.NextToken();
        pList = ParseStatements(c);
    }));
    CTreeNode* pWhile = AstChild(c, pList, 3);
    CTreeNode* pRepeat = AstChild(c, pList, 2);
    EXPECT_EQ(pWhile->Line(), 0u);
    EXPECT_EQ(AstChild(c, pWhile, 2)->Line(), 2u);  // the END
    EXPECT_EQ(pRepeat->Line(), 3u);
    EXPECT_EQ(AstChild(c, pRepeat, 2)->Line(), 5u);  // the UNTIL
}

TEST_F(Statements, ReturnRules) {
    // The bare RETURN sits inside an IF and still clashes with the later RETURN 5, because the
    // rule holds for the whole routine. The next text has the two forms in the opposite order.
    Body("IF TRUE\n  RETURN\nEND\nRETURN 5\n");
    EXPECT_TRUE(HasMessage("Mix of RETURN and RETURN <expr>")) << Messages();
    Body("RETURN 5\nRETURN\n");
    EXPECT_TRUE(HasMessage("Mix of RETURN and RETURN <expr>")) << Messages();
    Body("RETURN 5\nRETURN 6\n");
    EXPECT_FALSE(HasMessage("Mix")) << Messages();
    EXPECT_EQ(m_pRoutine->m_nResultType, int32_t(kPolyInt));
    // An integer and a real merge to the common number type, whereas two integers above keep
    // kPolyInt.
    Body("RETURN 5\nRETURN 6.5\n");
    EXPECT_EQ(m_pRoutine->m_nResultType, kRoutineResultNumber);
    Function("ACTION A\nRETURN 1\n");
    EXPECT_TRUE(HasMessage("RETURN value in ACTION")) << Messages();
}

// A result of 0 stands for no RETURN value so far and takes the new type as it is. Different
// numeric types widen to number, and a string next to a numeric type widens to any. Once widened
// to number, a further integer does not narrow it again.
TEST_F(Statements, ResultTypeMerge) {
    struct {
        int32_t nResult, nType, nMerged;
    } cases[] = {
        {0, kPolyInt, kPolyInt},
        {kPolyInt, kPolyInt, kPolyInt},
        {kPolyInt, kPolyReal, kRoutineResultNumber},
        {kRoutineResultNumber, kPolyInt, kRoutineResultNumber},
        {kPolyInt, kPolyString, kRoutineResultAny},
        {kRoutineResultNumber, kPolyString, kRoutineResultAny},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MergeResultType(test.nResult, test.nType), test.nMerged)
            << test.nResult << " " << test.nType;
}

TEST_F(Statements, PrintStatement) {
    // In brackets the text is not evaluated: a and b become one string of 4 characters, 'a, b',
    // passed as a single argument.
    ASSERT_EQ(Body("?[a, b]\n"), 1) << Messages();
    EXPECT_EQ(m_strTree, "SYSCALL Out 1\n  STRING (4)'a, b'\n");
    ASSERT_EQ(Body("?? 1, 2\n?\n"), 1) << Messages();
    EXPECT_EQ(m_strTree, "SYSCALL OutAdd 2\n  INT 1\n  INT 2\nSYSCALL Out 0\n");
    CompilerOptionBlock options = Options();
    options[kOptQOut] = 1;
    ASSERT_EQ(Body("x := 1\n?  x + 1 \n", options), 1) << Messages();
    // The length 8 is two slashes, the 5 characters of the expression and the semicolon. The
    // blanks around the expression in the source are dropped.
    EXPECT_NE(m_strTree.find("STRING (8)'//x + 1;'"), std::string::npos) << m_strTree;
    // Without a variadic overload the arguments are too many.
    m_outNone.m_pNext = nullptr;
    Body("? 1, 2\n");
    EXPECT_TRUE(HasMessage("Too many arguments for sysfunc 'Out'")) << Messages();
}

TEST_F(Statements, DebugStatementsNeedDebug) {
    // Three debug statements without the option shrink to a single EMPTY.
    ASSERT_EQ(Body("! x > 0, y\n!. z := 1\n!? 5\n"), 1) << Messages();
    EXPECT_EQ(m_strTree, "EMPTY\n");
    EXPECT_EQ(m_nLocals, 0u);  // no names were even resolved
    CompilerOptionBlock options = Options();
    options[kOptDebug] = 1;
    ASSERT_EQ(Body("n := 1\n! n > 0, 7\n!. LOOP\n!? 5\n", options), 1) << Messages();
    // The assertion becomes an IF on the negated condition, calling ASSERT with the condition's
    // source text first and then the extra argument. The other two forms leave just the plain
    // statement behind them.
    EXPECT_EQ(m_strTree,
              "ASSIGNS\n  LOCAL 0 n\n  INT 1\n"
              "IF\n  NOT\n    >\n      LOCAL 0 n\n      INT 0\n"
              "  CALL ASSERT (late) 2\n    STRING (5)'n > 0'\n    INT 7\n"
              "LOOP\n"
              "SYSCALL Out 1\n  INT 5\n");
}

TEST_F(Statements, KeywordStatements) {
    // LOOP followed by := is read as a variable name and not as the keyword. It gets slot 1, since
    // the CATCH variable e already holds slot 0.
    ASSERT_EQ(Body("TRY\n  THROW 1\nCATCH e\n  THROW\nEND\nDO 'a b'\nDO Go\n"
                   "LABEL here\nGOTO here\nLOOP := 2\n"),
              1)
        << Messages();
    EXPECT_EQ(m_strTree,
              "TRY\n  THROW\n    INT 1\n  LOCAL 0 e\n  THROW\n"
              "ACTION a b\nACTION Go\nLABEL here\nGOTO here\n"
              "ASSIGNS\n  LOCAL 1 LOOP\n  INT 2\n");
}

TEST_F(Statements, LabelsNeverMeetVariables) {
    // The label and the variable share the name x without a conflict, and only the variable takes
    // a slot.
    ASSERT_EQ(Body("LABEL x\nx := 1\nGOTO x\n"), 1) << Messages();
    EXPECT_EQ(m_nLocals, 1u);
}

TEST_F(Statements, ExpressionStatements) {
    ASSERT_EQ(Body("n := 1\nn++\nn--\nTRUE\n"), 1) << Messages();
    // The increment and decrement are rewritten as assignments, so they raise no warning about an
    // unused value. The lone TRUE leaves neither a node nor a message.
    EXPECT_EQ(m_strTree,
              "ASSIGNS\n  LOCAL 0 n\n  INT 1\n"
              "ASSIGNS\n  LOCAL 0 n\n  ADD\n    LOCAL 0 n\n    INT 1\n"
              "ASSIGNS\n  LOCAL 0 n\n  SUB\n    LOCAL 0 n\n    INT 1\n");
    EXPECT_EQ(Messages(), "");
    ASSERT_EQ(Body("n := 1\n5 + n\n"), 1);
    EXPECT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].nLevel, 1);
    EXPECT_EQ(LastMessage(), "Warning: statement expression: ADD");
}

TEST_F(Statements, TerminatorOutsideItsStatementIsASyntaxError) {
    // END with no open statement is not skipped: the whole parse fails with 0.
    EXPECT_EQ(Body("LOOP\nEND\n"), 0);
    EXPECT_EQ(LastMessage(), "Syntax error: END");
}

}  // namespace
