// The code generator of statements: golden listings of routine bodies, its messages, the line
// table, and generated routines that run on the machine.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "script/compiler/CodeGenStmt.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/tests/CodeGenTestUtil.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimProfile.h"

namespace {

using namespace compilertest;

constexpr uint32_t kAtomStep = 50;

// Statements as the tests write them: the statement parser's node layout, built from a small
// reader of the same keywords. Expressions go to the compiler's expression parser.
class CTestStatements {
public:
    explicit CTestStatements(CCompiler& c) : m_c(c) {}

    CTreeNode* List(std::initializer_list<uint32_t> ends) {
        CStatementList list;
        for (;;) {
            while (m_c.m_nToken == kTokEndOfLine) m_c.NextToken();
            if (m_c.m_nToken == kTokEndOfText || AtWord(ends)) return list.m_pHead;
            list.Append(m_c, Statement());
        }
    }

private:
    bool AtWord(std::initializer_list<uint32_t> atoms) const {
        if (m_c.m_nToken != kTokName) return false;
        for (uint32_t nAtom : atoms)
            if (uint32_t(m_c.m_nTokenValue) == nAtom) return true;
        return false;
    }
    void Expect(std::initializer_list<uint32_t> atoms) {
        if (!AtWord(atoms)) m_c.Message(kMsgFatal, "test reader: %s", m_c.TokenText().c_str());
        m_c.NextToken();
    }
    bool AtEnd() const { return m_c.m_nToken == kTokEndOfLine || m_c.m_nToken == kTokEndOfText; }
    CTreeNode* Node(EAstKind kind, std::initializer_list<CTreeNode*> children) {
        CTreeNode* p = AstNew(m_c, kind);
        uint32_t i = 2;
        for (CTreeNode* pChild : children) AstSetChild(m_c, p, i++, pChild);
        return p;
    }
    // The condition of a loop or ELSEIF carries the line of its own keyword.
    CTreeNode* ConditionOf(uint32_t nLine) {
        CTreeNode* p = ParseExpression(m_c);
        p->SetLine(nLine);
        return p;
    }

    CTreeNode* Statement() {
        auto nLine = uint32_t(m_c.m_nLine);
        CTreeNode* p = m_c.m_nToken == kTokName ? Keyword(uint32_t(m_c.m_nTokenValue)) : nullptr;
        if (!p) p = Expression();
        p->SetLine(nLine);
        return p;
    }

    CTreeNode* Keyword(uint32_t nAtom) {
        switch (nAtom) {
            case kAtomIf: {
                m_c.NextToken();
                CTreeNode* pCondition = ParseExpression(m_c);
                CTreeNode* pThen = List({kAtomElseif, kAtomElse, kAtomEnd, kAtomEndif});
                CStatementList elseIfs;
                while (AtWord({kAtomElseif})) {
                    auto nLine = uint32_t(m_c.m_nLine);
                    m_c.NextToken();
                    CTreeNode* pElseIfCondition = ConditionOf(nLine);
                    CTreeNode* pBody = List({kAtomElseif, kAtomElse, kAtomEnd, kAtomEndif});
                    CTreeNode* pElseIf = Node(kAstElseIf, {pElseIfCondition, pBody});
                    pElseIf->SetLine(nLine);
                    elseIfs.Append(m_c, pElseIf);
                }
                CTreeNode* pElse = nullptr;
                if (AtWord({kAtomElse})) {
                    m_c.NextToken();
                    pElse = List({kAtomEnd, kAtomEndif});
                }
                Expect({kAtomEnd, kAtomEndif});
                return Node(kAstIf, {pCondition, pThen, pElse, elseIfs.m_pHead});
            }
            case kAtomWhile: {
                m_c.NextToken();
                CTreeNode* pCondition = ParseExpression(m_c);
                CTreeNode* pBody = List({kAtomEnd, kAtomEndwhile});
                pCondition->SetLine(uint32_t(m_c.m_nLine));
                Expect({kAtomEnd, kAtomEndwhile});
                return Node(kAstWhile, {pCondition, pBody});
            }
            case kAtomRepeat: {
                m_c.NextToken();
                CTreeNode* pBody = List({kAtomUntil});
                auto nLine = uint32_t(m_c.m_nLine);
                Expect({kAtomUntil});
                return Node(kAstRepeatUntil, {ConditionOf(nLine), pBody});
            }
            case kAtomFor: {
                m_c.NextToken();
                CTreeNode* pIndex = ResolveName(m_c, uint32_t(m_c.m_nTokenValue));
                m_c.NextToken();
                if (m_c.m_nToken != kTokAssign) m_c.Message(kMsgFatal, "test reader: :=");
                m_c.NextToken();
                CTreeNode* pStart = ParseExpression(m_c);
                Expect({kAtomTo});
                CTreeNode* pLimit = ParseExpression(m_c);
                CTreeNode* pStep = nullptr;
                if (AtWord({kAtomStep})) {
                    m_c.NextToken();
                    pStep = ParseExpression(m_c);
                }
                CTreeNode* pBody = List({kAtomNext});
                Expect({kAtomNext});
                return Node(kAstForNext, {pIndex, pStart, pLimit, pStep, pBody});
            }
            case kAtomLoop:
            case kAtomExit:
                m_c.NextToken();
                return AstNew(m_c, nAtom == kAtomLoop ? kAstLoop : kAstExit);
            case kAtomGoto:
            case kAtomLabel: {
                m_c.NextToken();
                auto nLabel = uint32_t(m_c.m_nTokenValue);
                if (nAtom == kAtomLabel) EnterLabel(m_c, nLabel);
                m_c.NextToken();
                CTreeNode* p = AstNew(m_c, nAtom == kAtomGoto ? kAstGoto : kAstLabel);
                p->m_aWord[2] = nLabel;
                return p;
            }
            case kAtomTry: {
                m_c.NextToken();
                CTreeNode* pBody = List({kAtomCatch, kAtomEnd, kAtomEndtry});
                CTreeNode* pTarget = nullptr;
                CTreeNode* pHandler = nullptr;
                if (AtWord({kAtomCatch})) {
                    m_c.NextToken();
                    if (!AtEnd()) pTarget = ParseExpression(m_c);
                    pHandler = List({kAtomEnd, kAtomEndtry});
                }
                Expect({kAtomEnd, kAtomEndtry});
                return Node(kAstTry, {pBody, pTarget, pHandler});
            }
            case kAtomReturn:
            case kAtomThrow:
                m_c.NextToken();
                return Node(nAtom == kAtomReturn ? kAstReturn : kAstThrow,
                            {AtEnd() ? nullptr : ParseExpression(m_c)});
            case kAtomPragma: {
                m_c.NextToken();
                CTreeNode* p = AstNew(m_c, kAstPragma);
                p->SetInt(m_c.m_nTokenValue);
                m_c.NextToken();
                return p;
            }
            default:
                return nullptr;
        }
    }

    // An expression statement as the statement parser makes it.
    CTreeNode* Expression() {
        CTreeNode* p = ParseExpression(m_c);
        switch (p->Kind()) {
            case kAstAssign:
                p->m_aWord[0] = AstNodeWord(kAstAssigns);
                return p;
            case kAstSyscall:
            case kAstCall:
            case kAstSSend:
            case kAstParentSend:
                p->m_aWord[kCallCount] |= kCountStatement;
                return p;
            case kAstPostInc:
            case kAstPostDec:
                return p;
            default:
                return AstNew1(m_c, kAstStatementExpr, p);
        }
    }

    CCompiler& m_c;
};

class CodeGenStmt : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        SimInit();
        m_pThread = &CurrentRuntimeThread();
        // Calls by name find the routines the tests compiled.
        CRoutineHooks hooks;
        hooks.m_fnFunction = [this](uint32_t nAtom) -> const CCell* {
            auto it = m_routines.find(nAtom);
            return it == m_routines.end() ? nullptr : it->second->Code();
        };
        hooks.m_fnMethod = [](const CPoly&, uint32_t, bool) -> const CCell* { return nullptr; };
        hooks.m_fnName = [this](const CCell* pCode) {
            const Routine* p = Owner(pCode);
            return p ? p->m_nName : 0;
        };
        hooks.m_fnParamCount = [this](const CCell* pCode) {
            const Routine* p = Owner(pCode);
            return p ? p->m_nArgCount : 0;
        };
        hooks.m_fnClassName = [](const CPoly&) { return std::string(); };
        m_prevHooks = SetRoutineHooks(std::move(hooks));
    }
    void TearDown() override {
        SetRoutineHooks(std::move(m_prevHooks));
        m_pCompiler.reset();
        m_routines.clear();
        CCompilerTest::TearDown();
    }

    const Routine* Owner(const CCell* pCode) const {
        for (const auto& [nAtom, pRoutine] : m_routines)
            if (pRoutine->Code() == pCode) return pRoutine.get();
        return nullptr;
    }

    // Compiles the text as the body of the FUNCTION with the parameters; the routine is kept
    // under its name for calls. False when the compilation ended.
    bool Compile(const std::string& strText, bool bSCode = true,
                 std::vector<std::string> params = {}, const char* pszName = "T",
                 const std::function<void(CCompiler&, CTreeNode*&)>& fnEdit = {}) {
        m_messages.clear();
        uint32_t nName = Symbols.Add(pszName);
        auto pRoutine = std::make_shared<Routine>();
        pRoutine->m_nKind = kRoutineFunction;
        pRoutine->m_nName = nName;
        pRoutine->m_nArgCount = uint32_t(params.size());
        m_pCompiler = MakeCompiler(strText, CodeGenOptions(bSCode));
        CCompiler& c = *m_pCompiler;
        bool bDone = c.Run([&] {
            c.PrepareEntry(kSourceFunction);
            c.m_nName = nName;
            for (uint32_t i = 0; i < params.size(); ++i) {
                uint32_t nAtom = Symbols.Add(params[i].c_str());
                c.m_pScratch->m_aArgs[i] = uint16_t(nAtom);
                SymbolEnter(c, nAtom, kSymArg, i);
            }
            c.m_nArgCount = uint32_t(params.size());
            c.NextToken();
            CTreeNode* pBody = CTestStatements(c).List({});
            if (fnEdit) fnEdit(c, pBody);
            m_bImplicitReturn = GenerateStatementCode(c, pBody, *pRoutine);
        });
        if (bDone) m_routines[nName] = pRoutine;
        m_pRoutine = pRoutine;
        return bDone;
    }

    // The instructions of the block from cell 2: "cell name operands", joined by " | ".
    std::string Listing() const {
        std::string strOut;
        for (const CListingItem& item :
             ListingItems(DisassembleCode({m_pRoutine->Code(), m_pRoutine->m_nCodeCells})))
            AppendItem(strOut,
                       item.strText.empty() ? item.strCell : item.strCell + " " + item.strText);
        return strOut;
    }
    std::string FullListing() const {
        return DisassembleCode({m_pRoutine->Code(), m_pRoutine->m_nCodeCells},
                               {m_pRoutine->m_pLines.get(), m_pRoutine->m_nLineCount});
    }
    std::vector<uint16_t> Lines() const {
        return {m_pRoutine->m_pLines.get(), m_pRoutine->m_pLines.get() + m_pRoutine->m_nLineCount};
    }

    // The messages, "level text", without the ones about undeclared names.
    std::vector<std::string> Messages() const { return MessageTexts(m_messages); }

    CPoly Run(std::vector<CPoly> args = {}) {
        CPoly result;
        EXPECT_EQ(SimCallRoutine(m_pRoutine->Code(), result, uint32_t(args.size()), args.data(),
                                 *m_pThread),
                  1);
        return result;
    }

    std::unique_ptr<CCompiler> m_pCompiler;
    std::shared_ptr<Routine> m_pRoutine;
    std::map<uint32_t, std::shared_ptr<Routine>> m_routines;
    bool m_bImplicitReturn = false;
    RuntimeThread* m_pThread = nullptr;
    CRoutineHooks m_prevHooks;
};

std::string Repeated(const char* pszLine, int n) {
    std::string strText;
    for (int i = 0; i < n; ++i) strText += pszLine;
    return strText;
}

// Listings name instructions as the machine's list does (OpPopLoc1 is LOCAL slot 0, OpSkip the
// compiler's OpSkip2, OpJumpFwdN its OpSkipN); a dead operand cell shows as ".cell".
TEST_F(CodeGenStmt, GoldenListings) {
    struct Case {
        const char* pszText;
        bool bSCode;
        const char* pszListing;
    };
    const Case kCases[] = {
        {"", true, "2 OpRetNil"},
        // WHILE: a jump to the condition, which branches back to the body.
        {"x := 0\nWHILE x < 3\nx++\nENDWHILE", true,
         "2 OpSetLocZero1 | 3 OpJumpFwd3 | 4 .cell 0x1 | 5 OpIncLoc1 | "
         "6 OpBranchLtLK local 1, 3, -8 -> 5 | 10 OpRetNil"},
        {"WHILE FALSE\nx := 1\nENDWHILE", true, "2 OpRetNil"},
        {"x := 0\nWHILE x > 0\nENDWHILE", true,
         "2 OpSetLocZero1 | 3 OpBranchGtL0 local 1, +0 -> 3 | 6 OpRetNil"},
        // WHILE TRUE: no condition at all; EXIT leaves it.
        {"x := 0\nWHILE TRUE\nx++\nIF x = 5\nEXIT\nENDIF\nENDWHILE\nRETURN x", true,
         "2 OpSetLocZero1 | 3 OpIncLoc1 | 4 OpPushLoc1 | 5 OpIsInt 5 | 7 OpJumpIfFalse +32 -> 11 | "
         "9 OpJumpFwd3 | 10 .cell 0x1 | 11 OpJumpBack8 | 12 OpRetLoc1"},
        // A LOOP that ends the body jumps over nothing: the pair is taken back.
        {"x := 0\nWHILE x < 3\nx++\nLOOP\nENDWHILE", true,
         "2 OpSetLocZero1 | 3 OpJumpFwd3 | 4 .cell 0x1 | 5 OpIncLoc1 | "
         "6 OpBranchLtLK local 1, 3, -8 -> 5 | 10 OpRetNil"},
        // REPEAT: the body, then a branch back while the condition is FALSE. The compare and
        // the jump on its value are one instruction over their cells.
        {"x := 0\nREPEAT\nx++\nUNTIL x >= 3", true,
         "2 OpSetLocZero1 | 3 OpIncLoc1 | 4 OpBranchCmp5 unless local 1 >= 3, -8 -> 3, 0 | "
         "9 OpRetNil"},
        {"x := 0\nREPEAT\nx++\nUNTIL TRUE", true, "2 OpSetLocZero1 | 3 OpIncLoc1 | 4 OpRetNil"},
        // IF with an empty THEN: the branch lands on the cell after it.
        {"x := TRUE\nIF x\nENDIF", true,
         "2 OpSetLocTrue1 | 3 OpPushLoc1 | 4 OpJumpIfFalse +16 -> 6 | 6 OpRetNil"},
        // A THEN that ends in RETURN needs no jump over the ELSE. The branch on FALSE is no
        // negated compare: a NaN must not take it.
        {"x := 1\nIF x > 0\nRETURN 1\nELSE\nRETURN 2\nENDIF", true,
         "2 OpSetLocOne1 | 3 OpBranchCmp5 unless local 1 > 0, +56 -> 10, 0 | "
         "8 OpPushInt1 | 9 OpRetTop | 10 OpPushInt2 | 11 OpRetTop"},
        // An ELSE without code: the jump at the end of THEN skips its own operand.
        {"x := 1\nIF x = 1\nx := 2\nELSE\nPRAGMA 2\nENDIF", true,
         "2 OpSetLocOne1 | 3 OpPushLoc1 | 4 OpJumpUnlessOne +56 -> 11, 0 | "
         "7 OpSetLocInt1 2 | 9 OpSkip 0 | 11 OpRetNil"},
        {"x := 1\nIF x = 1\nx := 2\nELSEIF x = 2\nx := 3\nELSE\nx := 4\nENDIF", true,
         "2 OpSetLocOne1 | 3 OpPushLoc1 | 4 OpJumpUnlessOne +56 -> 11, 0 | "
         "7 OpSetLocInt1 2 | 9 OpJumpFwd13 | 10 .cell 0x0 | 11 OpPushLoc1 | 12 OpIsInt 2 | "
         "14 OpJumpIfFalse +48 -> 20 | 16 OpSetLocInt1 3 | 18 OpJumpFwd4 | 19 .cell 0xA | "
         "20 OpSetLocInt1 4 | 22 OpRetNil"},
        // Literal conditions with the specialised forms: only the branch that runs.
        {"x := 0\nIF TRUE\nx := 1\nELSE\nx := 2\nENDIF", true,
         "2 OpSetLocZero1 | 3 OpSetLocOne1 | 4 OpRetNil"},
        {"x := 0\nIF FALSE\nx := 1\nELSEIF x = 0\nx := 2\nELSE\nx := 3\nENDIF", true,
         "2 OpSetLocZero1 | 3 OpJumpUnlessZeroL local 1, +64 -> 11, 0 | "
         "7 OpSetLocInt1 2 | 9 OpJumpFwd4 | 10 .cell 0x0 | 11 OpSetLocInt1 3 | 13 OpRetNil"},
        // FOR: the index and the limit, the exit branch, then the step and the jump back. To an
        // INT literal by one, the step, the jump and the head's compare are one instruction in
        // the same cells; a constant added to the index is one too.
        {"FOR i := 1 TO 3\nNEXT", true,
         "2 OpSetLocOne1 | 3 OpPushLoc1 | 4 OpPushInt3 | 5 OpBranchGt +32 -> 9 | "
         "7 OpForUp local 1 to 3, head -> 3 | 9 OpRetNil"},
        {"FOR i := 10 TO 1\nNEXT", true,
         "2 OpSetLocInt1 10 | 4 OpPushLoc1 | 5 OpPushInt1 | 6 OpBranchLt +32 -> 10 | "
         "8 OpForDown local 1 to 1, head -> 4 | 10 OpRetNil"},
        {"FOR i := 1 TO 3 STEP -2\nNEXT", true,
         "2 OpSetLocOne1 | 3 OpPushLoc1 | 4 OpPushInt3 | 5 OpBranchLt +48 -> 11 | "
         "7 OpAddLocInt -2, local 1 | 10 OpJumpBack7 | 11 OpRetNil"},
        // A limit in a slot, alone or less or plus one, is read again by the fused step at every
        // pass; any other limit is pushed again every pass, and the step stays. Without SCODE
        // only the literal's step fuses.
        {"n := 3\nFOR i := 1 TO n\nNEXT", true,
         "2 OpSetLocInt1 3 | 4 OpSetLocOne2 | 5 OpPushLoc2 | 6 OpPushLoc1 | "
         "7 OpBranchGt +32 -> 11 | 9 OpForUpL local 2 to local 1, head -> 5 | 11 OpRetNil"},
        {"n := 3\nFOR i := n TO 0 STEP -1\nNEXT\nFOR i := 0 TO n - 1\nNEXT", true,
         "2 OpSetLocInt1 3 | 4 OpCopyLoc local 1, local 2 | 7 OpPushLoc2 | 8 OpPushInt0 | "
         "9 OpBranchLt +32 -> 13 | 11 OpForDown local 2 to 0, head -> 7 | 13 OpSetLocZero2 | "
         "14 OpPushLoc2 | 15 OpPushLoc1 | 16 OpDec | 17 OpBranchGt +32 -> 21 | "
         "19 OpForUpL local 2 to local 1 - 1, head -> 14 | 21 OpRetNil"},
        {"n := 3\nFOR i := 9 TO n + 1 STEP -1\nNEXT", true,
         "2 OpSetLocInt1 3 | 4 OpSetLocInt2 9 | 6 OpPushLoc2 | 7 OpPushLoc1 | 8 OpInc | "
         "9 OpBranchLt +32 -> 13 | 11 OpForDownL local 2 to local 1 + 1, head -> 6 | 13 OpRetNil"},
        {"n := 3\nFOR i := 1 TO n * 2\nNEXT", true,
         "2 OpSetLocInt1 3 | 4 OpSetLocOne2 | 5 OpPushLoc2 | 6 OpPushLoc1 | 7 OpDouble | "
         "8 OpBranchGt +32 -> 12 | 10 OpIncLoc2 | 11 OpJumpBack6 | 12 OpRetNil"},
        {"n := 3\nFOR i := 1 TO n\nNEXT", false,
         "2 OpPushInt3 | 3 OpPopLoc local 1 | 5 OpPushInt1 | 6 OpPopLoc local 2 | "
         "8 OpPushLoc local 2 | 10 OpPushLoc local 1 | 12 OpBranchGt +64 -> 20 | "
         "14 OpPushLoc local 2 | 16 OpInc | 17 OpPopLoc local 2 | 19 OpJumpBack11 | 20 OpRetNil"},
        // An element of one index read or stored, the index a slot, a slot plus or less one or a
        // small INT and the array a slot: one instruction over the pushes and the element's.
        // An ordered compare of two such values kept for IF and its jump are one too; two
        // indexes, an index of any other form and code without SCODE keep their instructions.
        {"a := {1, 2}\ni := 0\nx := a[i] + a[i + 1] + a[1]\na[i - 1] := x + 1", true,
         "2 OpPushInt2 | 3 OpPushInt1 | 4 OpArrayBuild 2 | 6 OpPopLoc1 | 7 OpSetLocZero2 | "
         "8 OpArrayGetLL local 2, local 1 | 11 OpArrayGetLKL local 2, 1, local 1 | 15 OpAdd | "
         "16 OpArrayGetKL 1, local 1 | 19 OpAddToLoc local 3 | 21 OpPushLoc3 | 22 OpInc | "
         "23 OpArrayPutLKL local 2, -1, local 1 | 27 OpRetNil"},
        {"a := {1, 2}\ni := 0\nIF a[i] > a[i + 1]\ni := 1\nENDIF", true,
         "2 OpPushInt2 | 3 OpPushInt1 | 4 OpArrayBuild 2 | 6 OpPopLoc1 | 7 OpSetLocZero2 | "
         "8 OpArrayGetLL local 2, local 1 | 11 OpArrayGetLKL local 2, 1, local 1 | "
         "15 OpBranchNotGt +32 -> 19, 0 | 18 OpSetLocOne2 | 19 OpRetNil"},
        {"a := {1, 2}\ni := 0\nx := a[i * 2] + a[i, i] + a[i + 2]\na[20] := x", true,
         "2 OpPushInt2 | 3 OpPushInt1 | 4 OpArrayBuild 2 | 6 OpPopLoc1 | 7 OpSetLocZero2 | "
         "8 OpPushLoc2 | 9 OpDouble | 10 OpPushLoc1 | 11 OpArrayGet1 | 12 OpPushLoc2 | "
         "13 OpPushLoc2 | 14 OpPushLoc1 | 15 OpArrayGet2 | 16 OpAdd | 17 OpPushLoc2 | "
         "18 OpPushInt2 | 19 OpAdd | 20 OpPushLoc1 | 21 OpArrayGet1 | 22 OpAddToLoc local 3 | "
         "24 OpPushLoc3 | 25 OpPushInt 20 | 27 OpPushLoc1 | 28 OpArrayPut1 | 29 OpRetNil"},
        // An element read into a slot takes the store in; a slot's value stored at a slot's index
        // takes its push in; an element compared with a slot takes the slot's push in, and a test
        // for 0 or 1 of any value takes its jump in.
        {"a := {1, 2}\ni := 0\nx := a[i]\na[i + 1] := x\na[0] := x\nx := a[i - 1]\n"
         "IF a[i] < x\nENDIF\nIF a[1] = 0\nENDIF\na[i] := x", true,
         "2 OpPushInt2 | 3 OpPushInt1 | 4 OpArrayBuild 2 | 6 OpPopLoc1 | 7 OpSetLocZero2 | "
         "8 OpArrayGetLLToLoc local 2, local 1, local 3 | 12 OpArrayPutLLKL local 3, local 2, 1, "
         "local 1 | 17 OpPushLoc3 | 18 OpArrayPutKL 0, local 1 | 21 OpArrayGetLKLToLoc local 2, "
         "-1, local 1, local 3 | 26 OpArrayGetLL local 2, local 1 | 29 OpBranchNotLtL local 3, "
         "+32 -> 33, 0 | 33 OpArrayGetKL 1, local 1 | 36 OpJumpUnlessZero +24 -> 39, 0 | "
         "39 OpArrayPutLLL local 3, local 2, local 1 | 43 OpRetNil"},
        {"a := {1, 2}\ni := 0\nx := a[i]\na[i] := x", false,
         "2 OpPushInt2 | 3 OpPushInt1 | 4 OpArrayBuild 2 | 6 OpPopLoc local 1 | 8 OpPushInt0 | "
         "9 OpPopLoc local 2 | 11 OpPushLoc local 2 | 13 OpPushLoc local 1 | 15 OpArrayGet1 | "
         "16 OpPopLoc local 3 | 18 OpPushLoc local 3 | 20 OpPushLoc local 2 | "
         "22 OpPushLoc local 1 | 24 OpArrayPut1 | 25 OpRetNil"},
        // A label at NEXT lands on the step's first cell: the step still fuses. A two-cell
        // limit and a two-cell constant push take the Pad forms with a dead last cell.
        {"FOR i := 1 TO 100000\nLABEL again\nNEXT", true,
         "2 OpSetLocOne1 | 3 OpPushLoc1 | 4 OpPushInt100000 | 5 OpBranchGt +32 -> 9 | "
         "7 OpForUp local 1 to 100000, head -> 3 | 9 OpRetNil"},
        {"x := 0\nx += 70000\nRETURN x", true,
         "2 OpSetLocZero1 | 3 OpAddLocIntPad 70000, local 1, 0 | 7 OpRetLoc1"},
        // RETURN inside two TRYs closes both records first.
        {"TRY\nTRY\nRETURN 5\nEND\nEND", true,
         "2 OpTry +56 -> 9 | 4 OpTry +32 -> 8 | 6 OpEndTry | 7 OpEndTry | 8 OpPushInt5 | "
         "9 OpRetTop | 10 OpEndTry | 11 OpEndTry | 12 OpRetNil"},
        // TRY with CATCH: a THROW resumes after the jump over the handler.
        {"TRY\nTHROW 1\nCATCH e\nRETURN e\nEND", true,
         "2 OpTry +40 -> 7 | 4 OpPushInt1 | 5 OpThrow | 6 OpEndTry | 7 OpJumpFwd5 | 8 .cell 0x0 | "
         "9 OpEndTryKeep | 10 OpPopLoc1 | 11 OpRetLoc1 | 12 OpRetNil"},
        // Without target and handler the THROW is swallowed: it resumes at the END.
        {"TRY\nTHROW\nCATCH\nEND", true,
         "2 OpTry +8 -> 3 | 4 OpThrowNil | 5 OpEndTry | 6 OpRetNil"},
        {"TRY\nEND", true, "2 OpRetNil"},
        // GOTO: forward through a chain, backward by distance.
        {"x := 0\nLABEL top\nx++\nIF x < 3\nGOTO top\nENDIF\nGOTO done\nx := 9\nLABEL done", true,
         "2 OpSetLocZero1 | 3 OpIncLoc1 | 4 OpBranchCmp5 unless local 1 < 3, +48 -> 10, 0 | "
         "9 OpJumpBack6 | 10 OpJumpFwd4 | 11 .cell 0x0 | 12 OpSetLocInt1 9 | 14 OpRetNil"},
        // An operator whose result is stored to a local is one instruction over both cells; a
        // constant added stays the in-place add. +, - and * of two locals, or of a local and a
        // REAL constant, are one instruction over the pushes and the operator.
        {"a := 2\nb := 3\nc := a * b - a\nc := a / b\nc := c + 2", true,
         "2 OpSetLocInt1 2 | 4 OpSetLocInt2 3 | 6 OpMulLL local 1, local 2 | "
         "9 OpPushLoc1 | 10 OpSubToLoc local 3 | 12 OpPushLoc1 | 13 OpPushLoc2 | "
         "14 OpDivToLoc local 3 | 16 OpAddLocInt 2, local 3 | 19 OpRetNil"},
        {"a := 2.0\nb := a * 1.5 + a - 0.5\nRETURN b", true,
         "2 OpSetLocReal local 1, 2 | 5 OpMulLRPad local 1, 1.5, 0 | 9 OpPushLoc1 | 10 OpAdd | "
         "11 OpSubToLocR local 2, 0.5 | 14 OpRetLoc2"},
        // A local plus a product, a product added to a slot in place, and a product of a local
        // and a constant with a second constant, stored: one instruction each, over the same
        // cells (the last operand packs the product's and the operator's cells).
        {"a := 2.0\nb := 3\nc := a + b * a\nc := c - b * 1.5\nc := a * 1.5 - 0.25\nRETURN c", true,
         "2 OpSetLocReal local 1, 2 | 5 OpSetLocInt2 3 | 7 OpAddMulLL local 1, local 2, local 1, 0 | "
         "12 OpPopLoc3 | 13 OpSubLocMulLRPad local 3, local 2, 1.5, 0, 0 | "
         "19 OpMulSubToLoc8 local 3, local 1, 1.5, 0.25, 1539, 0, 0 | 27 OpRetLoc3"},
        // A remainder by an INT constant multiplies; by a variable it stays the operator.
        {"a := 9\nb := a % 7 + a % 1000003 + a % b\nRETURN b", true,
         "2 OpSetLocInt1 9 | 4 OpPushLoc1 | 5 OpModK % 7 | 7 OpPushLoc1 | "
         "8 OpModKPad % 1000003, 0 | 11 OpAdd | 12 OpPushLoc1 | 13 OpPushLoc2 | 14 OpMod | "
         "15 OpAddToLoc local 2 | 17 OpRetLoc2"},
        // IF with two compares joined by AND: one instruction that jumps when the whole is FALSE.
        {"x := 0\ny := 1\nIF x < y AND y >= 0.5\nx := 2\nENDIF", true,
         "2 OpSetLocZero1 | 3 OpSetLocOne2 | "
         "4 OpBranchAnd9 unless local 1 < local 2, local 2 >= 0.5, +88 -> 15, 0, 0, 0 | "
         "13 OpSetLocInt1 2 | 15 OpRetNil"},
        // Without the specialised forms conditions are values and RETURN computes its value.
        {"x := 1\nWHILE x > 0\nx := x - 1\nENDWHILE\nRETURN x", false,
         "2 OpPushInt1 | 3 OpPopLoc local 1 | 5 OpJumpFwd7 | 6 .cell 0x1 | 7 OpPushLoc local 1 | "
         "9 OpDec | 10 OpPopLoc local 1 | 12 OpPushLoc local 1 | 14 OpPushInt0 | "
         "15 OpBranchGt -64 -> 7 | 17 OpPushLoc local 1 | 19 OpRetTop"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText, test.bSCode)) << testing::PrintToString(Messages());
        EXPECT_EQ(Listing(), test.pszListing) << FullListing();
    }
}

// DO (the statement parser's node) starts the ACTION, leaves no value to drop and marks the
// routine as one that starts ACTIONs.
TEST_F(CodeGenStmt, DoStartsTheActionByItsName) {
    ASSERT_TRUE(Compile("x := 1")) << testing::PrintToString(Messages());
    EXPECT_EQ(m_pRoutine->m_nFlags & kCapAction, 0u);
    ASSERT_TRUE(Compile("x := 1", true, {}, "T", [](CCompiler& c, CTreeNode*& pBody) {
        CTreeNode* pDo = AstNew(c, kAstAction);
        pDo->m_aWord[2] = Symbols.Add("open the door");
        CStatementList list;
        list.Append(c, pDo);
        list.Append(c, pBody);
        pBody = list.m_pHead;
    })) << testing::PrintToString(Messages());
    EXPECT_EQ(Listing(), "2 OpDoAction #open the door | 4 OpSetLocOne1 | 5 OpRetNil");
    EXPECT_EQ(m_pRoutine->m_nFlags & kCapAction, kCapAction);
}

// A store to a local past the numbered forms takes two cells: the fused form keeps a dead third.
TEST_F(CodeGenStmt, OperatorToLocalPastTheNumberedForms) {
    std::string text;
    for (int k = 1; k <= 17; ++k)
        text += "v" + std::to_string(k) + " := " + std::to_string(k) + "\n";
    ASSERT_TRUE(Compile(text + "v17 := v1 - 2\nv16 := v1 - 2\n"));
    EXPECT_NE(Listing().find("OpSubToLocPad local 17, 0 | "), std::string::npos) << Listing();
    EXPECT_NE(Listing().find("OpSubToLoc local 16 | "), std::string::npos) << Listing();
}

// The short jump forms end where the cell counts say: back over 64 cells, forward over 60.
TEST_F(CodeGenStmt, JumpFormsByDistance) {
    struct Case {
        const char* pszHead;
        int nBody;  // one-cell statements
        const char* pszTail;
        const char* pszJump;  // the jump's listing
    };
    const Case kCases[] = {
        {"x := 0\nWHILE TRUE\n", 64, "ENDWHILE", "OpJumpBack64"},
        {"x := 0\nWHILE TRUE\n", 65, "ENDWHILE", "OpJump -520 -> 3"},
        {"x := 0\nWHILE x > 0\n", 60, "ENDWHILE", "3 OpJumpFwd62 | 4 .cell 0x1"},
        {"x := 0\nWHILE x > 0\n", 61, "ENDWHILE", "3 OpJump +504 -> 66"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.nBody);
        ASSERT_TRUE(Compile(test.pszHead + Repeated("x++\n", test.nBody) + test.pszTail));
        EXPECT_NE(Listing().find(test.pszJump), std::string::npos) << Listing();
        EXPECT_EQ(Messages(), std::vector<std::string>{});
    }
}

TEST_F(CodeGenStmt, ConditionBranchForms) {
    struct Case {
        const char* pszCondition;
        const char* pszBranch;  // the code from the condition's first cell
    };
    // WHILE branches back when the condition holds: the operator's own compare-and-branch.
    const Case kCases[] = {
        // A local against 0, an INT, a second local or a REAL constant: one instruction over the
        // cells of the pushes and the branch.
        {"x > 0", "OpBranchGtL0 local 1,"},
        {"x <= 0", "OpBranchLeL0 local 1,"},
        {"x < 7", "OpBranchLtLK local 1, 7,"},
        {"x >= 7", "OpBranchGeLK local 1, 7,"},
        {"x > y", "OpBranchGtLL local 1, local 2,"},
        {"!(x > 0)", "OpBranchCmp5 unless local 1 > 0,"},
        {"!(x <= 2.5)", "OpBranchCmp6 unless local 1 <= 2.5,"},
        {"x = y", "OpBranchEqLL local 1, local 2,"},
        {"x != y", "OpBranchNeLL local 1, local 2,"},
        {"x != 0", "OpBranchNeLK local 1, 0,"},
        {"x < 0.5", "OpBranchLtLR local 1, 0.5,"},
        {"x >= 2.5", "OpBranchGeLRPad local 1, 2.5,"},
        // Two of them joined by AND, over 9 to 11 cells.
        {"x < y AND y > 0.5", "OpBranchAnd9 local 1 < local 2, local 2 > 0.5,"},
        {"x != 3 AND y <= 2.5", "OpBranchAnd10 local 1 != 3, local 2 <= 2.5,"},
        {"x < 2.5 AND y > 0.1", "OpBranchAnd11 local 1 < 2.5, local 2 > 0.1,"},
        // Anything else keeps its pushes and branch.
        {"x + 1 > y", "OpPushLoc1 | OpInc | OpPushLoc2 | OpBranchGt"},
        {"0.5 < x", "OpPushRealHalf | OpPushLoc1 | OpBranchLt"},
        {"x < y AND x", "OpPushLoc1 | OpPushLoc2 | OpLt | OpPushLoc1 | OpBoolAnd | OpJumpIfTrue"},
        {"x < y AND y + 1 > 2", "OpLt | OpPushLoc2 | OpInc | OpPushInt2 | OpGt | OpBoolAnd"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszCondition);
        ASSERT_TRUE(
            Compile(std::string("x := 0\ny := 0\nWHILE ") + test.pszCondition + "\nENDWHILE"));
        std::string strListing = Listing();
        // Without the cell numbers.
        std::string strPlain;
        std::istringstream items(strListing);
        for (std::string strItem; std::getline(items, strItem, '|');) {
            std::istringstream fields(strItem);
            std::string strCell, strWord, strOne;
            fields >> strCell;
            while (fields >> strWord) {
                if (strWord[0] == '+' || strWord[0] == '-') break;
                strOne += (strOne.empty() ? "" : " ") + strWord;
            }
            strPlain += (strPlain.empty() ? "" : " | ") + strOne;
        }
        EXPECT_NE(strPlain.find(test.pszBranch), std::string::npos) << strListing;
    }
}

TEST_F(CodeGenStmt, Messages) {
    struct Case {
        const char* pszText;
        bool bDone;
        std::vector<std::string> expect;
    };
    const Case kCases[] = {
        {"WHILE TRUE\nENDWHILE", true, {"1 Empty endless loop"}},
        {"LOOP", true, {"1 Can not find label for LOOP"}},
        {"FOR i := 1 TO 2\nEXIT\nNEXT", true, {"1 Can not find label for EXIT"}},
        {"GOTO nowhere", false, {"-1 Unknown LABEL 'nowhere' for GOTO"}},
        {"PRAGMA 42", true, {"1 Unknown PragmaType 42"}},
        {"x := 1\nIF x = 1\nRETURN 5\nENDIF", true, {"3 Mix of RETURN and RETURN <expr>"}},
        // Every path returns a value: no implicit RETURN, no mix.
        {"x := 1\nIF x = 1\nRETURN 5\nELSE\nRETURN 6\nENDIF", true, {}},
        {"RETURN unset", true, {"2 LOCAL 'unset': Maybe no init before usage"}},
        {"TRY\nTHROW 1\nCATCH 5\nEND", false, {"-1 Not a lvalue: INT"}},
        // The label of a GOTO is in code that is never generated.
        {"GOTO gone\nIF FALSE\nLABEL gone\nENDIF",
         false,
         {"-1 LABEL 'gone' of GOTO has no place in the code"}},
        {"TRY\nLABEL inside\nEND\nGOTO inside",
         false,
         {"-1 GOTO into a TRY block: LABEL 'inside'"}},
        {"TRY\nx := 1\nEND\nTRY\nGOTO other\nCATCH\nLABEL other\nEND", true, {}},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        EXPECT_EQ(Compile(test.pszText), test.bDone);
        EXPECT_EQ(Messages(), test.expect);
    }
}

TEST_F(CodeGenStmt, MessagesNameTheStatementsLine) {
    ASSERT_TRUE(Compile("cnt := 1\n\nWHILE TRUE\nENDWHILE\nPRAGMA 99\ncnt := cnt"));
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0].strText, ":T(3): Empty endless loop");
    EXPECT_EQ(m_messages[1].strText, ":T(5): Unknown PragmaType 99");
    EXPECT_EQ(m_messages[2].strText, ":T(6): LOCAL 'cnt': self assign");
}

// Trees the statement parser never makes are still refused in words.
TEST_F(CodeGenStmt, KindsWithoutCodeAreErrors) {
    struct Case {
        EAstKind kind;
        const char* pszMessage;
    };
    const Case kCases[] = {
        {kAstElseIf, "-1 No code found for statement 'ELSEIF'"},
        {kAstParent, "-1 No code found for statement 'PARENT'"},
        {kAstSwitch, "-1 Not implemented yet: SWITCH"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszMessage);
        EXPECT_FALSE(Compile("", true, {}, "T", [&](CCompiler& c, CTreeNode*& pBody) {
            pBody = AstNew(c, test.kind == kAstSwitch ? kAstParent : test.kind);
            if (test.kind == kAstSwitch) pBody->m_aWord[0] = kAstSwitch;
        }));
        EXPECT_EQ(Messages(), std::vector<std::string>{test.pszMessage});
    }
    // One LABEL placed twice would give its GOTOs two targets.
    EXPECT_FALSE(Compile("LABEL twice", true, {}, "T", [](CCompiler& c, CTreeNode*& pBody) {
        CStatementList list;
        list.Append(c, pBody);
        list.Append(c, pBody);
        pBody = list.m_pHead;
    }));
    EXPECT_EQ(Messages(), std::vector<std::string>{"-1 LABEL 'twice' placed twice"});
}

TEST_F(CodeGenStmt, LineTable) {
    // Line 0 is the header's. Two statements on line 1 record the first one's cell; the
    // condition of WHILE records the line of ENDWHILE.
    ASSERT_TRUE(
        Compile("\nx := 1; y := 2\nWHILE x < 3\n\nx++\nENDWHILE\nIF x = 1\nELSEIF y = 2\nENDIF"));
    EXPECT_EQ(Lines(), (std::vector<uint16_t>{0, 2, 5, 0xFFFF, 7, 8, 12, 18})) << FullListing();
}

TEST_F(CodeGenStmt, ALineWhoseJumpIsTakenBackPointsAtTheNextCode) {
    ASSERT_TRUE(Compile("\nx := 1\nGOTO next\nLABEL next"));
    // The GOTO's line begins where the implicit RETURN went.
    EXPECT_EQ(Lines(), (std::vector<uint16_t>{0, 2, 3, 3})) << FullListing();
    EXPECT_EQ(Listing(), "2 OpSetLocOne1 | 3 OpRetNil");
}

TEST_F(CodeGenStmt, ImplicitReturn) {
    struct Case {
        const char* pszText;
        bool bImplicit;
    };
    const Case kCases[] = {
        {"RETURN 1", false},
        {"x := 1", true},
        {"x := 1\nIF x = 1\nRETURN 1\nENDIF", true},
        // A loop or a TRY that ends in RETURN may still be left at its end.
        {"x := 1\nWHILE x = 1\nRETURN 1\nENDWHILE", true},
        {"x := 1\nREPEAT\nRETURN 1\nUNTIL x = 1", true},
        {"FOR i := 1 TO 0\nRETURN 1\nNEXT", true},
        {"TRY\nRETURN 1\nEND", true},
        {"TRY\nRETURN 1\nCATCH\nEND", true},
        {"WHILE TRUE\nRETURN 1\nENDWHILE", false},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText));
        EXPECT_EQ(m_bImplicitReturn, test.bImplicit) << Listing();
    }
}

TEST_F(CodeGenStmt, RoutineHeaderCells) {
    ASSERT_TRUE(Compile("a := 1\nb := a + 2 * a\nRETURN b"));
    const uint64_t* pCode = m_pRoutine->m_pCode.get();
    EXPECT_EQ(pCode[kCodeRoutineCell], AddressCell(m_pRoutine.get()));
    // Two LOCALs; at most two values above them (2 * a is a doubling).
    EXPECT_EQ(uint32_t(pCode[kCodeSizesCell]), 2 * kValueSize);
    EXPECT_EQ(uint32_t(pCode[kCodeSizesCell] >> 32), 2 * kValueSize);

    // A refreshable routine begins with a no-op cell.
    m_messages.clear();
    auto options = CodeGenOptions(true);
    options[kOptRefresh] = 1;
    m_pCompiler = MakeCompiler("RETURN 1", options);
    Routine routine;
    ASSERT_TRUE(m_pCompiler->Run([&] {
        m_pCompiler->PrepareEntry(kSourceFunction);
        m_pCompiler->NextToken();
        GenerateStatementCode(*m_pCompiler, CTestStatements(*m_pCompiler).List({}), routine);
    }));
    EXPECT_EQ(OpFromAddress(routine.Code()[2].m_pOp), EOp::OpNop);
    EXPECT_EQ(routine.m_nCodeCells, 5u);
}

TEST_F(CodeGenStmt, PragmasSwitchTheOptionsForTheCodeAfterThem) {
    ASSERT_TRUE(Compile("PRAGMA 7\ns := \"ab\"\nPRAGMA 8\nt := \"cd\"\nPRAGMA 1"));
    std::string strListing = Listing();
    EXPECT_NE(strListing.find("OpSetLocStrCopy local 1, \"ab\""), std::string::npos) << strListing;
    EXPECT_NE(strListing.find("OpSetLocStr local 2, \"cd\""), std::string::npos) << strListing;
    EXPECT_EQ(m_pCompiler->m_aOptions[kOptTraceAssign], 1);
    EXPECT_EQ(m_pCompiler->m_aOptions[kOptTraceResult], 1);
    EXPECT_EQ(m_pCompiler->m_aOptions[kOptByCopy], 0);
}

TEST_F(CodeGenStmt, ReturnForms) {
    struct Case {
        const char* pszText;
        bool bSCode;
        const char* pszListing;
    };
    std::string strManyLocals;
    for (int i = 0; i <= 16; ++i) strManyLocals += "v" + std::to_string(i) + " := 0\n";
    const Case kCases[] = {
        // The last parameter by its frame position: a call may pass more values.
        {"RETURN b", true, "2 OpRetSlot param 2"},
        {"RETURN a", true, "2 OpPushParam1 | 3 OpRetTop"},
        {"RETURN TRUE", true, "2 OpRetTrue"},
        {"RETURN NIL", true, "2 OpRetNil"},
        {"RETURN", true, "2 OpRetNil"},
        {"x := 2\nRETURN x", true, "2 OpSetLocInt1 2 | 4 OpRetLoc1"},
        {"x := 2\nRETURN x", false,
         "2 OpPushInt2 | 3 OpPopLoc local 1 | 5 OpPushLoc local 1 | "
         "7 OpRetTop"},
        {"RETURN NIL", false, "2 OpPushNil | 3 OpRetTop"},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText, test.bSCode, {"a", "b"}));
        EXPECT_EQ(Listing(), test.pszListing);
    }
    // LOCAL slot 16 has no short form.
    ASSERT_TRUE(Compile(strManyLocals + "RETURN v16"));
    std::string strListing = Listing();
    EXPECT_EQ(strListing.substr(strListing.rfind(" | ") + 3), "30 OpRetSlot local 17")
        << strListing;
}

// While a thread profiles, the routine counts its entry and every way out, and a CATCH takes
// the clock up again.
TEST_F(CodeGenStmt, ProfilingCells) {
    SimProfileStart(*m_pThread);
    bool bDone = Compile("TRY\nTHROW 1\nCATCH\nx := 1\nEND\nRETURN 2");
    SimProfileEnd(*m_pThread);
    ASSERT_TRUE(bDone);
    EXPECT_EQ(Listing(),
              "2 OpProfileEnter #T | 4 OpTry +56 -> 11 | 6 OpProfileLeave #T | 8 OpPushInt1 | "
              "9 OpThrow | 10 OpEndTry | 11 OpJumpFwd6 | 12 .cell 0x0 | 13 OpProfileResume #T | "
              "15 OpEndTry | 16 OpSetLocOne1 | 17 OpProfileLeave #T | 19 OpPushInt2 | "
              "20 OpRetTop");
}

// ---- generated routines on the machine ----

TEST_F(CodeGenStmt, GeneratedRoutinesRun) {
    struct Case {
        const char* pszText;
        std::vector<std::string> params;
        std::vector<CPoly> args;
        CPoly expect;
    };
    const Case kCases[] = {
        {"IF n < 2\nRETURN n\nENDIF\nRETURN fib(n - 1) + fib(n - 2)",
         {"n"},
         {CPoly::Int(15)},
         CPoly::Int(610)},
        // Nested loops.
        {"s := 0\ni := 0\nWHILE i < 5\ni++\nFOR j := 1 TO i\ns := s + j\nNEXT\nENDWHILE\nRETURN s",
         {},
         {},
         CPoly::Int(1 + 3 + 6 + 10 + 15)},
        {"i := 0\ns := 0\nWHILE i < 10\ni++\nIF i % 2 = 0\nLOOP\nENDIF\ns := s + i\nENDWHILE\n"
         "RETURN s",
         {},
         {},
         CPoly::Int(25)},
        {"n := 0\nWHILE TRUE\nFOR i := 1 TO 10\nn++\nIF i = 3\nEXIT\nENDIF\nNEXT\nn := 100\n"
         "ENDWHILE\nRETURN n",
         {},
         {},
         CPoly::Int(3)},
        {"i := 0\nREPEAT\ni++\nUNTIL i >= 5\nRETURN i", {}, {}, CPoly::Int(5)},
        // FOR with STEP, down without one, and no pass when a variable start lies beyond.
        {"s := 0\nFOR i := 10 TO 1 STEP -3\ns := s * 100 + i\nNEXT\nRETURN s",
         {},
         {},
         CPoly::Int(10070401)},
        {"s := 0\nFOR i := 5 TO 1\ns := s * 10 + i\nNEXT\nRETURN s", {}, {}, CPoly::Int(54321)},
        {"s := 0\nFOR i := 0 TO 1 STEP 0.25\ns := s + 1\nNEXT\nRETURN s", {}, {}, CPoly::Int(5)},
        {"s := 0\nFOR i := a TO 1\ns := s + 1\nNEXT\nRETURN s",
         {"a"},
         {CPoly::Int(5)},
         CPoly::Int(0)},
        // IF chains.
        {"IF n = 1\nRETURN 10\nELSEIF n = 2\nRETURN 20\nELSE\nRETURN 30\nENDIF",
         {"n"},
         {CPoly::Int(2)},
         CPoly::Int(20)},
        {"IF n = 1\nRETURN 10\nELSEIF n = 2\nRETURN 20\nELSE\nRETURN 30\nENDIF",
         {"n"},
         {CPoly::Int(7)},
         CPoly::Int(30)},
        // TRY, THROW and CATCH.
        {"TRY\nTHROW 7\nRETURN 0\nCATCH e\nRETURN e + 1\nEND", {}, {}, CPoly::Int(8)},
        {"x := 1\nTRY\nTHROW 5\nx := 2\nEND\nRETURN x", {}, {}, CPoly::Int(1)},
        {"x := 1\nTRY\nx := 2\nCATCH e\nx := 3\nEND\nRETURN x", {}, {}, CPoly::Int(2)},
        // The swallowing TRY that ends the body: it falls into the implicit RETURN.
        {"TRY\nTHROW 1\nRETURN 1\nEND", {}, {}, CPoly{}},
        // A loop whose body returns still ends when its condition fails.
        {"WHILE n > 0\nRETURN 5\nENDWHILE", {"n"}, {CPoly::Int(0)}, CPoly{}},
        {"WHILE n > 0\nRETURN 5\nENDWHILE", {"n"}, {CPoly::Int(1)}, CPoly::Int(5)},
        // GOTO out of a TRY ends its record: the THROW lands in the outer TRY once.
        {"n := 0\nTRY\nTRY\nGOTO out\nEND\nLABEL out\nn++\nTHROW n\nCATCH e\nRETURN e\nEND",
         {},
         {},
         CPoly::Int(1)},
        // LOOP and EXIT out of a TRY inside the loop.
        {"i := 0\nWHILE i < 4\ni++\nTRY\nIF i = 2\nEXIT\nENDIF\nEND\nENDWHILE\nTRY\nTHROW i\n"
         "CATCH e\nRETURN e * 10\nEND",
         {},
         {},
         CPoly::Int(20)},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.pszText);
        ASSERT_TRUE(Compile(test.pszText, true, test.params, "fib"))
            << testing::PrintToString(Messages());
        EXPECT_EQ(Run(test.args), test.expect) << FullListing();
        // The same without the specialised forms.
        ASSERT_TRUE(Compile(test.pszText, false, test.params, "fib"));
        EXPECT_EQ(Run(test.args), test.expect) << FullListing();
    }
}

// A RETURN or GOTO out of TRYs leaves no record behind: the caller's THROW lands in its own.
TEST_F(CodeGenStmt, LeavingTrysDropsTheirRecords) {
    for (const char* pszCallee : {"TRY\nTRY\nRETURN 2\nEND\nEND",
                                  "TRY\nTRY\nGOTO out\nEND\nEND\nRETURN 1\nLABEL out\nRETURN 2"}) {
        SCOPED_TRACE(pszCallee);
        ASSERT_TRUE(Compile(pszCallee, true, {}, "inner"));
        ASSERT_TRUE(Compile("TRY\nr := inner()\nTHROW r\nCATCH e\nRETURN e + 100\nEND"));
        EXPECT_EQ(Run(), CPoly::Int(102)) << FullListing();
        EXPECT_EQ(m_pThread->m_nTryCount, 0u);
    }
}

}  // namespace
