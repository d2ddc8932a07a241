/*
 * Compiles short script texts as single expressions and compares the resulting tree and messages
 * with expected text. Parse builds a compiler, prepares an entry, optionally lets the test declare
 * names, then reads one expression; Compact squeezes the indented tree dump into one line. The
 * compiler and the root node stay in the fixture, so a test can go on to inspect string handles,
 * node words or counters. Reported messages gather in the fixture's list until a test clears it,
 * which is why cases that share a test body clear it between parses. The later tests also drive
 * the string handle and statement list functions directly, without parsing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/tests/CodeGenTestUtil.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

using namespace compilertest;

// Gives the records a handler to point at; the tests only compile calls, so what it returns plays
// no part in their results.
CPoly Stub(RuntimeThread&, CPoly*, uint32_t) { return CPoly{}; }

// A system-function record of two INT arguments and the test's help text.
SysfuncRecord Record(const char* pszName, uint8_t nMin, uint8_t nMax, uint32_t nResult,
                     SysfuncRecord* pNext = nullptr) {
    // Value-initialized, so each field not set below is zero, including the argument masks behind
    // the first two.
    SysfuncRecord record{};
    record.m_pHandler = Stub;
    record.m_pNext = pNext;
    record.m_nMinArgs = nMin;
    record.m_nMaxArgs = nMax;
    // Only two masks are filled even when nMax is larger. Arguments from the third on meet a zero
    // mask, and the Many call below shows that six INTs still pass without a message.
    record.m_aArgMasks[0] = record.m_aArgMasks[1] = kPolyInt;
    record.m_nResult = nResult;
    record.m_pszName = pszName;
    record.m_pszHelp = "(a, b) help";
    return record;
}

// The tree below a node in one line: "KIND values(child, child)".
std::string Compact(const std::string& strTree) {
    // One pair per line of the dump: its depth and its text without the indent.
    std::vector<std::pair<size_t, std::string>> lines;
    size_t nPos = 0;
    while (nPos < strTree.size()) {
        // Relies on each line ending in a newline, the last one included, as AstTreeText writes
        // them.
        size_t nEnd = strTree.find('\n', nPos);
        std::string strLine = strTree.substr(nPos, nEnd - nPos);
        size_t nIndent = strLine.find_first_not_of(' ');
        // Two spaces make one level, so an indent of 4 gives depth 2.
        lines.push_back({nIndent / 2, strLine.substr(nIndent)});
        nPos = nEnd + 1;
    }
    size_t i = 0;
    // Rebuilds the nesting from the depths alone. Each call takes its own line and then every
    // following line that is deeper; the first line of equal or smaller depth stays for the
    // caller, because i is shared by all levels. The lines (0, ADD), (1, LOCAL 0 a), (1, INT 1)
    // become "ADD(LOCAL 0 a, INT 1)". The lambda gets itself as a parameter because it cannot name
    // itself inside its own initializer.
    auto build = [&](auto& self) -> std::string {
        // Must be read before the next line advances i, or the depth would be that of the first
        // child.
        size_t nDepth = lines[i].first;
        std::string strOut = lines[i++].second;
        std::vector<std::string> children;
        while (i < lines.size() && lines[i].first > nDepth) children.push_back(self(self));
        // The first child opens the parenthesis and the last closes it, so a leaf gets none and a
        // single child gets both.
        for (size_t k = 0; k < children.size(); ++k)
            strOut += (k ? ", " : "(") + children[k] + (k + 1 == children.size() ? ")" : "");
        return strOut;
    };
    // Builds from the first line only; further lines at the root's depth would not show in the
    // result.
    return lines.empty() ? std::string() : build(build);
}

// Fixture that keeps the outcome of the last Parse, so that checks can look behind the printed
// tree.
class Expression : public CCompilerTest {
protected:
    // The registry empties with the test's records.
    void TearDown() override {
        // Overload chains point at records that are locals of a test body and are gone by now, so
        // the registry has to let go of them before another test looks a name up.
        SyscallExit();
        CCompilerTest::TearDown();
    }

    // Compiles the text as one expression of an entity of the kind; the compact tree, or
    // "<ended>" when the compilation ended.
    std::string Parse(const std::string& strText, uint32_t nKind = kSourceFunction,
                      const std::function<void(CCompiler&)>& fnPrepare = nullptr,
                      CompilerOptionBlock options = kUserOptionDefaults) {
        // Replaces the compiler of the previous call; nodes and handles taken from that one must
        // not be used any more.
        m_pCompiler = MakeCompiler(strText, options);
        CCompiler& c = *m_pCompiler;
        // Cleared first, so that a compilation that ends early does not leave the node of an
        // earlier text behind.
        m_pNode = nullptr;
        // Run answers false when a fatal message ended the work inside the lambda; the statements
        // behind that point are then skipped.
        bool bDone = c.Run([&] {
            // Only the kinds with a body get a tree buffer; the others are tried inside one.
            c.PrepareEntry(kSourceFunction);
            // Set after PrepareEntry, which was given the function kind, and before fnPrepare, so
            // that declarations are made under the kind being tested.
            c.m_nKind = nKind;
            if (fnPrepare) fnPrepare(c);
            // Loads the first token, from which ParseExpression starts. fnPrepare has to be done
            // by then, since names and string translations must be in place before any text is
            // read.
            c.NextToken();
            m_pNode = ParseExpression(c);
            // Makes sure that the expression used up its line, so that a parse which stops halfway
            // does not pass for a complete one.
            c.ExpectEndOfLine();
        });
        if (!bDone) return "<ended>";
        return Compact(AstTreeText(c, m_pNode));
    }
    // The message texts without their position: ":(1): Too many arguments" becomes "Too many
    // arguments". The cut is made behind the first "): "; a text without one is kept whole.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const CMessage& m : m_messages) {
            size_t n = m.strText.find("): ");
            texts.push_back(n == std::string::npos ? m.strText : m.strText.substr(n + 3));
        }
        return texts;
    }

    // Owns the state behind m_pNode, and is replaced by each Parse.
    std::unique_ptr<CCompiler> m_pCompiler;
    // Root of the last expression, or null when parsing did not get to its end.
    CTreeNode* m_pNode = nullptr;
};

// One text with its compact tree and the messages it must raise, in order. An empty list means
// that no message at all is allowed.
struct CCase {
    const char* pszText;
    const char* pszTree;
    std::vector<std::string> messages;
};

// Covers folding, operator rewrites, type checks and syntax errors in one table. Most wrong types
// are reported while the tree is still built, so such cases expect both a tree and messages; only
// the "<ended>" rows stop the compilation.
TEST_F(Expression, FoldsAndChecksAsTheInstructionsCompute) {
    CompilerOptionBlock options = kUserOptionDefaults;
    // Without STRICT the undeclared a, b and c turn into LOCALs 0, 1, 2 in order of appearance and
    // raise no messages of their own.
    options[kOptStrict] = 0;
    // Results that leave the INT range become REAL: 65536 * 65536 gives 4294967296.0. Shift counts
    // use their low five bits, so 1 << 33 shifts by 33 & 31 = 1 and gives 2, and 1 << 32 leaves 1.
    // In 1.6 << 1 the REAL first goes to 2, then 2 << 1 = 4. For 6 & 3 | 8 ^ 1 the 6 & 3 gives 2,
    // then 2 | 9 = 11. Multiplying by 0 drops the operand, even a call.
    for (const CCase& c : std::initializer_list<CCase>{
             {"7/2", "REAL 3.5", {}},
             {"8/2", "INT 4", {}},
             {"a/4", "MUL(LOCAL 0 a, REAL 0.25)", {}},
             {"a/0.5", "MUL(LOCAL 0 a, REAL 2.0)", {}},
             {"2147483647+1", "REAL 2147483648.0", {}},
             {"-2147483647-2", "REAL -2147483649.0", {}},
             {"-0x80000000", "REAL -2147483648.0", {}},
             {"-0x7FFFFFFF", "INT -2147483647", {}},
             {"f(a)*0", "INT 0", {}},
             {"0/f(a)", "INT 0", {}},
             {"1*f(a)", "CALL f (late) 1(LOCAL 0 a)", {}},
             {"f(a)+0", "CALL f (late) 1(LOCAL 0 a)", {}},
             {"0-a", "NEG(LOCAL 0 a)", {}},
             {"7 % 0", "INT 0", {"Divide by 0 error"}},
             {"a / 0.0", "INT 0", {"Divide by 0.0 error"}},
             {"a % 1", "INT 0", {}},
             {"7.5 % 2", "REAL 1.5", {}},
             {"-7 % 2", "INT -1", {}},
             {"2 * 1.5", "REAL 3.0", {}},
             // What the processor traps on comes out as the instructions give it.
             {"(-2147483647-1) % -1", "INT 0", {}},
             {"(-2147483647-1) / -1", "REAL 2147483648.0", {}},
             {"(-2147483647-1) * -1", "REAL 2147483648.0", {}},
             {"65536 * 65536", "REAL 4294967296.0", {}},
             {"1 << 33", "INT 2", {}},
             {"1 << 32", "INT 1", {}},
             {"-8 >> 33", "INT -4", {}},
             {"1 << 31", "INT -2147483648", {}},
             {"1.6 << 1", "INT 4", {"Warning: REAL 1.600, where INT was expected, goes to 2"}},
             {"\"s\" << 1", "<<(STRING (1)'s', INT 1)", {"Type error: STRING << INT"}},
             {"6 & 3 | 8 ^ 1", "INT 11", {}},
             {"6 & 1.5", "&(INT 6, REAL 1.5)", {"Type error: INT & REAL instead of INT & INT"}},
             {"~5", "INT -6", {}},
             {"\"ab\"+\"cd\"", "STRING (4)'abcd'", {}},
             {"\"ab\"-\"cd\"",
              "SUB(STRING (2)'ab', STRING (2)'cd')",
              {"Strings cannot be substracted", "Type STRING instead of NUMBER",
               "Type STRING instead of NUMBER"}},
             {"NIL=5", "BOOL FALSE", {}},
             {"NIL!=5", "BOOL TRUE", {}},
             {"NIL=NIL", "BOOL TRUE", {}},
             {"\"s\"=5", "=(STRING (1)'s', INT 5)", {"Type error: STRING = INT"}},
             {"\"ab\" < \"b\"", "BOOL TRUE", {}},
             {"1 = 1.0", "BOOL TRUE", {}},
             {"2 > 1.5", "BOOL TRUE", {}},
             {"#abc = #ABC", "BOOL TRUE", {}},
             {"TRUE OR FALSE", "BOOL TRUE", {}},
             {"TRUE AND FALSE", "BOOL FALSE", {}},
             {"!a OR !b", "NOT(AND(LOCAL 0 a, LOCAL 1 b))", {}},
             {"!!a", "LOCAL 0 a", {}},
             {"a AND b & 1",
              "AND(LOCAL 0 a, &(LOCAL 1 b, INT 1))",
              {"Type INT (from &) instead of BOOL"}},
             {"a := b := c", "ASSIGN(LOCAL 0 a, ASSIGN(LOCAL 1 b, LOCAL 2 c))", {}},
             {"a += \"s\"", "ASSIGN(LOCAL 0 a, ADD(LOCAL 0 a, STRING (1)'s'))", {}},
             {"a &= 1.5",
              "ASSIGN(LOCAL 0 a, &(LOCAL 0 a, REAL 1.5))",
              {"Type REAL instead of INT"}},
             {"a <<= 2", "ASSIGN(LOCAL 0 a, <<(LOCAL 0 a, INT 2))", {}},
             {"++a", "ASSIGN(LOCAL 0 a, ADD(LOCAL 0 a, INT 1))", {}},
             {"a--", "POST--(LOCAL 0 a)", {}},
             {"TRUE < a", "<(BOOL TRUE, LOCAL 0 a)", {"Wrong Type BOOL for <"}},
             {"f(a) < TRUE", "<(CALL f (late) 1(LOCAL 0 a), BOOL TRUE)", {"Wrong Type BOOL for <"}},
             {"(a = 1) = 1",
              "=(=(LOCAL 0 a, INT 1), INT 1)",
              {"Wrong Type combination BOOL = INT"}},
             {"(a = 1) + 1", "ADD(=(LOCAL 0 a, INT 1), INT 1)", {"Wrong Type BOOL for +"}},
             {"#s + a * 2",
              "ADD(SYMBOL #s, MUL(LOCAL 0 a, INT 2))",
              {"Wrong Type combination SYMBOL + NUM"}},
             {"!5", "NOT(INT 5)", {"Type INT instead of BOOL"}},
             {"-(a = 1)", "NEG(=(LOCAL 0 a, INT 1))", {"Type BOOL (from =) instead of NUMBER"}},
             {"Vector{}", "VECTOR(REAL 0.0, REAL 0.0, REAL 0.0)", {}},
             {"Vector{1, 2}",
              "VECTOR(REAL 0.0, REAL 0.0, REAL 0.0)",
              {"Reserved Vector{} needs 0 or 3 args, got 2"}},
             {"Color{}", "COLORINT(INT 0)", {}},
             {"Color{1, 2, 3}", "COLOR(INT 1, INT 2, INT 3)", {}},
             {"Color{1, 2}", "COLORINT(INT 0)", {"Reserved Color{} needs 0, 1 or 3 args, got 2"}},
             {"Gadget{1, 2}", "CLASS Gadget 2(INT 1, INT 2)", {}},
             {"{1, \"q\", 2}", "ARRAY 3(INT 1, STRING (1)'q', INT 2)", {}},
             {"a[1][2]", "ARRAY ELEMENT(LOCAL 0 a, INT 1, INT 2)", {}},
             {"f (a) + a [1]",
              "ADD(CALL f (late) 1(LOCAL 0 a), ARRAY ELEMENT(LOCAL 0 a, INT 1))",
              {}},
             {"a.b.c(1)", "SEND .c 1(MEMBER .b(LOCAL 0 a), INT 1)", {}},
             {"a.b[1, 2]", "ARRAY ELEMENT(MEMBER .b(LOCAL 0 a), INT 1, INT 2)", {}},
             {"a[1,2,3,4,5]", "<ended>", {".(1): Array 'a' has too many dims (max is 4)"}},
             {"a +", "<ended>", {".(1): Unexpected token 'end of buffer'"}},
             {"f(1", "<ended>", {".(1): Missing ')' behind function name 'f'"}},
             {"(a", "LOCAL 0 a", {"Missing ')'"}},
             {"SELF", "SELF", {"No SELF available in FUNCTION"}},
         }) {
        SCOPED_TRACE(c.pszText);
        // The list grows over the whole test, so without this each case would also see the
        // messages of those before it.
        m_messages.clear();
        EXPECT_EQ(Parse(c.pszText, kSourceFunction, nullptr, options), c.pszTree);
        // Stripped texts run parallel to m_messages, which lets the loop below put the full text
        // back by index wherever the level is negative.
        std::vector<std::string> messages = Messages();
        // Fatal reports keep their prefix in the comparison.
        for (size_t i = 0; i < messages.size() && i < m_messages.size(); ++i)
            if (m_messages[i].nLevel < 0) messages[i] = m_messages[i].strText;
        EXPECT_EQ(messages, c.messages);
    }
}

// With folding off, operators on constants stay in the tree, so 1 << 40 keeps its count of 40
// unmasked. A minus sign before a literal is still applied at once. NIL = 5 folds to FALSE
// silently in the table above, but here it stays a comparison and gets the type message.
TEST_F(Expression, WithoutFoldConstOnlyLiteralsAreNegated) {
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptFoldConst] = 0;
    options[kOptStrict] = 0;
    for (const CCase& c : std::initializer_list<CCase>{
             {"7/2", "DIV(INT 7, INT 2)", {}},
             {"-5", "INT -5", {}},
             {"-0x80000000", "REAL -2147483648.0", {}},
             {"\"ab\"+\"cd\"", "ADD(STRING (2)'ab', STRING (2)'cd')", {}},
             {"1 << 40", "<<(INT 1, INT 40)", {}},
             {"NIL = 5", "=(NIL, INT 5)", {"Wrong Type combination NIL = INT"}},
         }) {
        SCOPED_TRACE(c.pszText);
        m_messages.clear();
        EXPECT_EQ(Parse(c.pszText, kSourceFunction, nullptr, options), c.pszTree);
        EXPECT_EQ(Messages(), c.messages);
    }
}

// Pins node layouts that the printed tree does not show: which word holds which child, how
// argument lists are chained and how strings are encoded. A change here needs a matching change in
// whatever reads these words.
TEST_F(Expression, TreeShapesTheGeneratorReliesOn) {
    ASSERT_EQ(Parse("Vector{}"), "VECTOR(REAL 0.0, REAL 0.0, REAL 0.0)");
    // Words 2 to 4 are the three components. All of them refer to the same node, so changing one
    // component in place would change all three.
    EXPECT_EQ(m_pNode->m_aWord[2], m_pNode->m_aWord[3]) << "one shared REAL node";
    EXPECT_EQ(m_pNode->m_aWord[3], m_pNode->m_aWord[4]);

    ASSERT_EQ(Parse("a[1]"), "ARRAY ELEMENT(LOCAL 0 a, INT 1)");
    // An element has room for four indices; with one index given, the words of the other three
    // must be zero.
    EXPECT_EQ(m_pNode->m_aWord[4] | m_pNode->m_aWord[5] | m_pNode->m_aWord[6], 0u);

    ASSERT_EQ(Parse("f(a)"), "CALL f (late) 1(LOCAL 0 a)");
    EXPECT_TRUE(AstChild(*m_pCompiler, m_pNode, kCallList)->Is(kAstLocal))
        << "one argument is the list itself";
    // The callee is found by its atom, since a late call has no record to point at.
    EXPECT_EQ(AstCallAtom(m_pNode), Symbols.Find("f"));

    ASSERT_EQ(Parse("f(1, 2, 3)"), "CALL f (late) 3(INT 1, INT 2, INT 3)");
    // With several arguments the list is a chain of cons nodes whose head is the last argument,
    // the reverse of the order in which the tree prints them.
    CTreeNode* pTop = AstChild(*m_pCompiler, m_pNode, kCallList);
    ASSERT_TRUE(pTop->Is(kAstCons));
    EXPECT_EQ(AstChild(*m_pCompiler, pTop, 3)->Int(), 3) << "the newest item is on top";

    ASSERT_EQ(Parse("\"\" + \"q\""), "STRING (1)'q'");
    // A one-character string lives in its handle as -(code + 1): 'q' is 113, so the handle is
    // -114. Joining with an empty string just passes this handle on.
    EXPECT_EQ(m_pNode->Int(), -('q' + 1));
    ASSERT_EQ(Parse("\"\""), "STRING (0)''");
    // Zero is the handle of the empty string, which is why the character codes are shifted by one:
    // code 0 must not end up here too.
    EXPECT_EQ(m_pNode->Int(), 0);
    ASSERT_EQ(Parse("\"x\" + \"y\""), "STRING (2)'xy'");
    // Positive handles count entries of the string list from 1.
    EXPECT_EQ(m_pNode->Int(), 1) << "two one-character strings make a new entry";
    EXPECT_EQ(m_pCompiler->m_nStringCount, 1u);

    ASSERT_EQ(Parse("5"), "INT 5");
    // Fixes the whole header word of an INT node bit by bit; the sum comes to 0x03802023.
    EXPECT_EQ(m_pNode->Word(), 3u << 24 | 1u << 23 | 2u << 12 | 35u);
}

// Follows which list entry survives a join. Folding must not leave dead entries behind, because
// the list goes to the routine as a whole.
TEST_F(Expression, StringJoinKeepsTheLeftEntryAndFreesTheRight) {
    ASSERT_EQ(Parse("\"ab\" + \"cd\" + \"ef\""), "STRING (6)'abcdef'");
    // "ab" is entry 1 and "cd" entry 2. The join writes into entry 1 and pops entry 2, which "ef"
    // then takes and gives back in the same way.
    EXPECT_EQ(m_pNode->Int(), 1);
    EXPECT_EQ(m_pCompiler->m_nStringCount, 1u) << "the right entries were popped";
    ASSERT_EQ(Parse("\"a\" + \"cd\""), "STRING (3)'acd'");
    // "a" has no entry of its own, being a single character, so "cd" in entry 1 is the only place
    // for the result.
    EXPECT_EQ(m_pNode->Int(), 1) << "the right operand's entry takes the text";
    ASSERT_EQ(Parse("(\"ab\" = \"ab\") OR (\"cd\" = \"x\")"), "BOOL TRUE");
    EXPECT_EQ(m_pCompiler->m_nStringCount, 0u) << "folded comparisons give their strings back";
}

// StrHandleTakeAll moves the entries out together with their ownership, leaving the compiler with
// an empty list.
TEST_F(Expression, ARoutineTakesTheStringListOver) {
    // The comparison of "gone" with an INT is a type error and is not folded, so its string stays
    // in the list.
    ASSERT_EQ(Parse("{\"first\", \"x\", \"gone\" = 1, \"last\"}"),
              "ARRAY 4(STRING (5)'first', STRING (1)'x', =(STRING (4)'gone', INT 1), "
              "STRING (4)'last')");
    uint32_t nCount = 0;
    std::unique_ptr<RoutineString[]> strings = StrHandleTakeAll(*m_pCompiler, nCount);
    // First, gone and last, in the order of their handles; "x" is a single character and takes no
    // entry.
    ASSERT_EQ(nCount, 3u);
    EXPECT_STREQ(strings[0].get(), "first");
    EXPECT_STREQ(strings[2].get(), "last");
    EXPECT_EQ(m_pCompiler->m_nStringCount, 0u);
    m_pCompiler.reset();  // frees nothing twice
}

// Calls the handle functions directly, to check the encoding limits, the length limit and the
// release rules.
TEST_F(Expression, StringHandlesKeepShortStringsOutOfTheList) {
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    CCompiler& c = *p;
    c.PrepareEntry(kSourceFunction);
    EXPECT_EQ(StrHandleMake(c, ""), 0);
    // The byte counts as unsigned: 255 gives -(255 + 1) = -256. Taken as a signed char it would be
    // -1 and give 0, the handle of the empty string.
    EXPECT_EQ(StrHandleMake(c, std::string(1, '\xFF')), -256);
    EXPECT_EQ(StrHandleText(c, -256, 1), std::string(1, '\xFF'));
    // Repeating a blank once is again a one-character string: 32 gives -33, without a list entry.
    EXPECT_EQ(StrHandleRepeat(c, ' ', 1), -33);
    EXPECT_EQ(c.m_nStringCount, 0u);

    // One character above the limit of 7998. The text is replaced by a marker of 10 characters,
    // and the entry is still made.
    int32_t nLong = StrHandleFromSource(c, std::string(7999, 'x'));
    EXPECT_EQ(StrHandleText(c, nLong, 10), "//*error*;");
    // 4000 + 1 + 3997 is exactly 7998 and fits. Offset 3999 is the last 'a', so three characters
    // from there cross both seams.
    int32_t nJoined = StrHandleJoin3(c, std::string(4000, 'a'), "b", std::string(3997, 'c'));
    EXPECT_EQ(StrHandleText(c, nJoined, 7998).substr(3999, 3), "abc");
    EXPECT_EQ(StrHandleText(c, StrHandleJoin3(c, std::string(7998, 'a'), "b", ""), 10),
              "//*error*;");
    int32_t nSpaces = StrHandleRepeat(c, ' ', 3);
    // The long text, the join that fits, the join that does not and the blanks make one entry
    // each.
    ASSERT_EQ(c.m_nStringCount, 4u);
    EXPECT_EQ(StrHandleText(c, nSpaces, 3), "   ");

    // Only the last entry is popped; another is left empty.
    StrHandleRelease(c, nLong);
    // Removing an entry from the middle would shift the later ones and break their handles, so its
    // slot is only set to null and the count stays.
    EXPECT_EQ(c.m_nStringCount, 4u);
    EXPECT_EQ(StrHandleList(c)[nLong - 1], nullptr);
    StrHandleRelease(c, nSpaces);
    // The blanks were the last entry, so here the count does go down.
    EXPECT_EQ(c.m_nStringCount, 3u);
    EXPECT_EQ(StringHeader(StrHandleList(c)[nJoined - 1]), kStringStatic);
}

// Statement lists chain the opposite way to argument lists: the first statement is on top and the
// rest hangs below it.
TEST_F(Expression, StatementListsRunInSourceOrder) {
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    CCompiler& c = *p;
    c.PrepareEntry(kSourceFunction);
    CStatementList list;
    for (int i = 1; i <= 3; ++i) list.Append(c, AstNewInt(c, i));
    // A list prints its statements in source order, one below the other.
    EXPECT_EQ(AstTreeText(c, list.m_pHead), "INT 1\nINT 2\nINT 3\n");
    // Word 2 is the rest, word 3 the element: the first statement is the top element.
    EXPECT_EQ(AstChild(c, list.m_pHead, 3)->Int(), 1);
    // Three statements take two pairs. The last one is not wrapped but sits directly in the rest
    // word of the second pair.
    CTreeNode* pRest = AstChild(c, list.m_pHead, 2);
    EXPECT_EQ(AstChild(c, pRest, 3)->Int(), 2);
    EXPECT_EQ(AstChild(c, pRest, 2)->Int(), 3);
}

// Runs one set of declarations against different names and entry kinds, to show what each symbol
// kind resolves to and which message comes up otherwise.
TEST_F(Expression, NamesResolveByTheirSymbols) {
    uint32_t nCount = Symbols.Add("Count");
    uint32_t nParam = Symbols.Add("par");
    uint32_t nShared = Symbols.Add("shared");
    uint32_t nLabel = Symbols.Add("lab");
    // Count takes LOCAL slot 0, so the first undeclared name in a text lands in slot 1.
    auto declare = [&](CCompiler& c) {
        EnterLocal(c, nCount);
        SymbolEnter(c, nParam, kSymArg, 0);
        SymbolEnter(c, nShared, kSymGlobal, 7);
        EnterLabel(c, nLabel);
    };
    // STRICT is on by default here, so an undeclared name is reported, yet it still becomes a
    // LOCAL and the parse goes on. A declared name with a similar spelling is offered as a hint.
    EXPECT_EQ(Parse("cuont", kSourceFunction, declare), "LOCAL 1 cuont");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"LOCAL 'cuont' not declared, may be LOCAL 'Count'"});
    m_messages.clear();
    EXPECT_EQ(Parse("nothing", kSourceFunction, declare), "LOCAL 1 nothing");
    EXPECT_EQ(Messages(), std::vector<std::string>{"LOCAL 'nothing' not declared"});
    m_messages.clear();
    EXPECT_EQ(Parse("par + shared", kSourceFunction, declare), "ADD(ARGUMENT 0, GLOBAL 7)");
    // Merely reading the argument sets the flag.
    EXPECT_TRUE(m_pCompiler->m_pScratch->m_aArgs[0] & kNameUsed);
    EXPECT_EQ(Parse("par", kSourceOn, declare), "ARGUMENT 1") << "the receiver is argument 0";
    EXPECT_TRUE(m_messages.empty());
    // A label is not a value. The conflict is reported and NIL takes its place in the tree.
    EXPECT_EQ(Parse("lab", kSourceFunction, declare), "NIL");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Naming conflict: 'lab' already declared as LABEL"});
    m_messages.clear();
    // In a class entry an unknown name does not become a LOCAL.
    EXPECT_EQ(Parse("zz", kSourceClass), "NIL");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Unknown symbol 'zz'"});
    m_messages.clear();
    // The second entry of Count ends the compilation inside fnPrepare, before any token of the
    // text is read.
    EXPECT_EQ(Parse("Count := 1", kSourceFunction,
                    [&](CCompiler& c) {
                        SymbolEnter(c, nCount, kSymLocal, 0);
                        EnterLocal(c, nCount);
                    }),
              "<ended>");
    EXPECT_EQ(Messages(), std::vector<std::string>{"LOCAL 'Count' already declared as 'LOCAL'"});
}

// Fills all 333 slots with v0 to v332. A name already in still resolves to the last slot, while
// one more new name is fatal.
TEST_F(Expression, TheLocalAfterTheLastSlotEndsTheCompilation) {
    auto fill = [](CCompiler& c) {
        for (uint32_t i = 0; i < kMaxLocals; ++i)
            EnterLocal(c, Symbols.Add(("v" + std::to_string(i)).c_str()));
    };
    EXPECT_EQ(Parse("v332", kSourceFunction, fill), "LOCAL 332 v332");
    EXPECT_EQ(Parse("another", kSourceFunction, fill), "<ended>");
    EXPECT_EQ(Messages().back(), "Maximum count for LOCALs is: 333");
}

// Checks argument counts, the choice of overload and the result type of calls to registered
// records.
TEST_F(Expression, SystemFunctionCallsAreCheckedAgainstTheirRecords) {
    // Declared before the table because the record of Over links to it as the next overload.
    SysfuncRecord wide = Record("Wide", 0, 3, 0x2);
    SysfuncRecord records[] = {Record("Two", 1, 2, 0x10), Record("Over", 0, 1, 0x2, &wide),
                               Record("Many", 0, 255, kTypeAny)};
    SysfuncRegisterTable(records);
    const std::string strTwo = SysfuncHelpText(records[0]);
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptStrict] = 0;

    EXPECT_EQ(Parse("Two(1, 2, 3)", kSourceFunction, nullptr, options),
              "SYSCALL Two 2(INT 1, INT 2)");
    // Compared in full once, prefix included; the message carries the generated help line and the
    // record's own help text. The surplus argument is dropped from the call.
    EXPECT_EQ(m_messages.at(0).strText,
              ":(1): Too many arguments for sysfunc 'Two'\n" + strTwo + "\n(a, b) help");
    EXPECT_EQ(m_messages.at(0).nLevel, 1);
    m_messages.clear();
    EXPECT_EQ(Parse("Two()", kSourceFunction, nullptr, options), "SYSCALL Two 0");
    // Too few arguments are reported in the same way, but the call stays in the tree with what it
    // has.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Missing arguments for sysfunc 'Two'\n" + strTwo +
                                       "\n(a, b) help"});
    m_messages.clear();
    // Over takes at most one argument, so the search follows its link to Wide, whose maximum of 3
    // is enough for two.
    ASSERT_EQ(Parse("Over(1, 2)", kSourceFunction, nullptr, options),
              "SYSCALL Wide 2(INT 1, INT 2)");
    // The node keeps the address of the chosen record, not that of the chain's head.
    EXPECT_EQ(reinterpret_cast<const SysfuncRecord*>(uintptr_t(m_pNode->Wide(kCallTarget))), &wide)
        << "the first overload whose maximum is enough";
    EXPECT_EQ(Parse("Many(1, 2, 3, 4, 5, 6)", kSourceFunction, nullptr, options),
              "SYSCALL Many 6(INT 1, INT 2, INT 3, INT 4, INT 5, INT 6)");
    EXPECT_TRUE(m_messages.empty());
    // The record's result type is the call's static type.
    EXPECT_EQ(Parse("Two(1) + 1", kSourceFunction, nullptr, options),
              "ADD(SYSCALL Two 1(INT 1), INT 1)");
    // Two was registered with the result mask 0x10, which the operator check reads as STRING.
    EXPECT_EQ(Messages(), std::vector<std::string>{"Wrong Type combination STRING + INT"});
}

// Compiles inside a method of class Lamp, where SELF and PARENT have a meaning and the class's
// members can be named directly.
TEST_F(Expression, MethodsAndMembersOfTheClassBeingCompiled) {
    uint32_t nSize = Symbols.Add("size");
    uint32_t nGlobal = Symbols.Add("glob");
    // Declares size as member slot 2 and glob as GLOBAL 0, then each text below starts from this
    // state.
    auto method = [&](CCompiler& c) {
        c.m_nClass = Symbols.Add("Lamp");
        c.m_nName = Symbols.Add("Shine");
        SymbolEnter(c, nSize, kSymSMember, 2);
        SymbolEnter(c, nGlobal, kSymGlobal, 0);
    };
    EXPECT_EQ(Parse("SELF.size + size", kSourceOn, method), "ADD(SMEMBER 2, SMEMBER 2)");
    // Using the object's members marks the entry as needing an object.
    EXPECT_EQ(m_pCompiler->m_nObjectContext, 1u);
    EXPECT_EQ(Parse("SELF.go(1)", kSourceOn, method), "SSEND go (late) 1(INT 1)");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(Parse("SELF.glob", kSourceOn, method), "NIL");
    EXPECT_EQ(Parse("PARENT.go()", kSourceOn, method), "PARENTSEND go (late) 0");
    // Neither error ends the compilation: SELF.glob becomes NIL, and the send to the missing
    // parent is still built.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Naming conflict: 'glob' already declared as GLOBAL",
                                        "No Parent for class 'Lamp'"}));
    m_messages.clear();
    // On another object the member is addressed by its name, since slot 2 only applies to Lamp
    // itself.
    EXPECT_EQ(Parse("glob.size[2]", kSourceOn, method),
              "ARRAY ELEMENT(MEMBER .size(GLOBAL 0), INT 2)");
    EXPECT_EQ(Parse("glob.", kSourceOn, method), "<ended>");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Expected MEMBER/METHOD name after '.', got: end of buffer"});
}

// Literals are matched with the set by position, not by their text, so adding or moving one in the
// source shifts those behind it.
TEST_F(Expression, StringSetTranslationsReplaceLiteralsInOrder) {
    // Two translations are active for three literals. The first replaces "one", the second is
    // empty, and "three" lies beyond the active count.
    auto german = [](CCompiler& c) {
        c.m_nStringSetName = Symbols.Add("German");
        c.m_bStringSetDeclared = true;
        c.m_nActiveTranslations = 2;
        c.m_pScratch->m_aStringSet[0] = {"eins", 4};
        c.m_pScratch->m_aStringSet[1] = {nullptr, 0};  // no translation: the literal stays
    };
    // Translation comes before folding: the joined length is 4 + 3 + 5 = 12, counted with "eins"
    // in place of "one".
    EXPECT_EQ(Parse("\"one\" + \"two\" + \"three\"", kSourceFunction, german),
              "STRING (12)'einstwothree'");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"No string translation found in StringSet 'German'"});
    EXPECT_EQ(m_pCompiler->m_nTranslatable, 2u);
}

// The parser recurses on nested text, so a limit of 256 levels has to stop it before the stack
// runs out. 200 parentheses stay below that limit.
TEST_F(Expression, DeepNestingEndsTheCompilationInsteadOfTheStack) {
    EXPECT_EQ(Parse(std::string(200, '(') + "1" + std::string(200, ')')), "INT 1");
    // The missing closing parentheses do not matter, as the limit is hit long before the end of
    // the text.
    EXPECT_EQ(Parse(std::string(100000, '(') + "1"), "<ended>");
    EXPECT_EQ(Messages().back(), "Expression nested too deeply (max is 256)");
    std::string strSigns, strElements;
    for (int i = 0; i < 50000; ++i) {
        // The blank matters: "--" would be read as one decrement operator instead of two signs.
        strSigns += "- ";
        strElements += "a[";
    }
    // Signs, negations and indices each nest by a way of their own, so each must count towards the
    // limit. Only the last message is compared, because undeclared names may be reported before
    // it.
    for (const std::string& strText :
         {strSigns + "1", std::string(100000, '!') + "a", strElements}) {
        m_messages.clear();
        EXPECT_EQ(Parse(strText), "<ended>");
        EXPECT_EQ(Messages().back(), "Expression nested too deeply (max is 256)");
    }
}

// The fixed symbol is replaced by its value early enough for folding: 42 + 1 = 43.
TEST_F(Expression, FixedSymbolsAreIntLiterals) {
    ASSERT_NE(AddRunTimeFixedSymbol("TEST_ANSWER", 42), 0u);
    EXPECT_EQ(Parse("##TEST_ANSWER + 1"), "INT 43");
}

}  // namespace
