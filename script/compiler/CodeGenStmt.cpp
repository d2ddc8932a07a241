// The code generator of statements.
#include "script/compiler/CodeGenStmt.h"

#include <algorithm>

#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/OpFamilies.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/SimProfile.h"

namespace {

// Chains of LOOP and EXIT jumps end in 1, chains of GOTOs in 0.
constexpr uint32_t kLoopChainEnd = 1;
constexpr uint32_t kNoLoop = 0;
constexpr uint32_t kGotoChainEnd = 0;

// Statement words of the kinds (operands from word 2).
constexpr uint32_t kIfCondition = 2, kIfThen = 3, kIfElse = 4, kIfElseIfs = 5;
constexpr uint32_t kElseIfCondition = 2, kElseIfBody = 3;
constexpr uint32_t kLoopCondition = 2, kLoopBody = 3;  // WHILE, REPEAT UNTIL
constexpr uint32_t kForIndex = 2, kForStart = 3, kForLimit = 4, kForStep = 5, kForBody = 6;
constexpr uint32_t kTryBody = 2, kTryTarget = 3, kTryHandler = 4;

enum EPragmaOp : uint32_t {
    kPragmaTraceOn = 1,
    kPragmaTraceOff,
    kPragmaTraceAssignOn,
    kPragmaTraceAssignOff,
    kPragmaTraceResultOn,
    kPragmaTraceResultOff,
    kPragmaByCopyOn,
    kPragmaByCopyOff,
    kPragmaCodePos,
    kPragmaCodeTime,
};

bool IsBool(const CTreeNode* p, bool bValue) {
    return p && p->Is(kAstBool) && (p->Int() != 0) == bValue;
}

// Calls fn for each statement of a list (CONS: the element in word 3, the rest in word 2).
template <typename Fn>
void ForEachStatement(const CCompiler& c, CTreeNode* pList, Fn fn) {
    while (pList) {
        if (!pList->Is(kAstCons)) {
            fn(pList);
            return;
        }
        if (CTreeNode* pElement = AstChild(c, pList, 3)) fn(pElement);
        pList = AstChild(c, pList, 2);
    }
}

// Kinds whose node the expression generator takes as a statement.
bool IsExpressionKind(EAstKind kind) {
    if (kind <= kAstLe) return true;
    switch (kind) {
        case kAstVerify:
        case kAstSyscall:
        case kAstCall:
        case kAstInt:
        case kAstLocal:
        case kAstGlobal:
        case kAstSymbol:
        case kAstString:
        case kAstReal:
        case kAstNil:
        case kAstArrayElement:
        case kAstColor:
        case kAstSelf:
        case kAstArray:
        case kAstClass:
        case kAstArgument:
        case kAstParentSend:
        case kAstSend:
        case kAstExtern:
        case kAstMember:
        case kAstSSend:
        case kAstSMember:
        case kAstAction:
        case kAstBool:
        case kAstAssign:
        case kAstAssigns:
        case kAstVector:
        case kAstPostInc:
        case kAstPostDec:
        case kAstPointer:
        case kAstReference:
        case kAstMutex:
        case kAstColorInt:
            return true;
        default:
            return false;
    }
}

}  // namespace

CStatementGen::CStatementGen(CCompiler& c, CCodeWriter& w) : m_c(c), m_w(w), m_gen(c, w) {}

void CStatementGen::SetLine(uint32_t nLine) {
    m_c.m_nLine = int32_t(nLine) + (m_bLineCounted ? 1 : 0);
}

bool CStatementGen::Body(CTreeNode* pBody) {
    // The reporter takes the line of a lexer that has counted the last line feed at the end of
    // the text; the statements' lines are set to match.
    m_bLineCounted = m_c.m_nToken == kTokEndOfText ||
                     (m_c.m_nToken == kTokEndOfLine && m_c.m_pSource[m_c.m_nTokenStart] != ';');
    int32_t nSavedLine = m_c.m_nLine;
    int32_t nSavedLineStart = m_c.m_nLineStart;
    // The lexer's position says nothing about the statement being generated.
    m_c.m_nLineStart = -1;

    std::vector<uint32_t> tries;
    Scan(pBody, tries);

    m_bProfile = ProfilingThreads() > 0;
    m_w.Begin(m_c.m_nLocalCount);
    if (m_c.m_aOptions[kOptRefresh] > 0) m_w.Emit(EOp::OpNop);
    if (Profiling()) m_w.Emit(EOp::OpProfileEnter, {m_c.m_nName});

    m_lastKind = kAstKindCount;
    Statements(pBody);

    // A GOTO whose label got no code would jump by the link its operand holds.
    for (const auto& [nAtom, label] : m_labels) {
        if (label.nChain != kGotoChainEnd)
            m_c.Message(kMsgFatal, "LABEL '%s' of GOTO has no place in the code", LabelName(nAtom));
    }

    m_c.m_nLine = nSavedLine;
    m_c.m_nLineStart = nSavedLineStart;
    if (m_lastKind == kAstReturn && m_w.Barrier() != m_w.Count()) return false;
    if (Profiling()) m_w.Emit(EOp::OpProfileLeave, {m_c.m_nName});
    m_w.Emit(EOp::OpRetNil);
    if (m_bValueReturn) m_c.Message(3, "Mix of RETURN and RETURN <expr>");
    return true;
}

// Before generation: whether a RETURN has a value anywhere (also in code that gets none), and
// the TRY blocks around each label, so that a GOTO knows the TRYs it leaves before the label
// has its place.
void CStatementGen::Scan(CTreeNode* pList, std::vector<uint32_t>& tries) {
    ForEachStatement(m_c, pList, [&](CTreeNode* p) {
        switch (p->Kind()) {
            case kAstCons:
                Scan(p, tries);
                break;
            case kAstIf:
                Scan(AstChild(m_c, p, kIfThen), tries);
                ForEachStatement(m_c, AstChild(m_c, p, kIfElseIfs), [&](CTreeNode* pElseIf) {
                    if (pElseIf->Kind() == kAstElseIf)
                        Scan(AstChild(m_c, pElseIf, kElseIfBody), tries);
                });
                Scan(AstChild(m_c, p, kIfElse), tries);
                break;
            case kAstWhile:
            case kAstRepeatUntil:
                Scan(AstChild(m_c, p, kLoopBody), tries);
                break;
            case kAstForNext:
                Scan(AstChild(m_c, p, kForBody), tries);
                break;
            case kAstTry:
                tries.push_back(AstRef(m_c, p));
                Scan(AstChild(m_c, p, kTryBody), tries);
                tries.pop_back();
                Scan(AstChild(m_c, p, kTryHandler), tries);
                break;
            case kAstReturn:
                if (p->m_aWord[2]) m_bValueReturn = true;
                break;
            case kAstLabel: {
                CLabel& label = m_labels[p->m_aWord[2]];
                if (!label.bScanned) {
                    label.bScanned = true;
                    label.tries = tries;
                }
                break;
            }
            default:
                break;
        }
    });
}

void CStatementGen::Statements(CTreeNode* pList) {
    ForEachStatement(m_c, pList, [this](CTreeNode* p) { Statement(p); });
}

void CStatementGen::Statement(CTreeNode* p) {
    EAstKind kind = p->Kind();
    if (kind == kAstCons) {
        Statements(p);
        return;
    }
    SetLine(p->Line());
    m_w.RecordLine(p->Line());
    m_lastKind = kind;
    switch (kind) {
        case kAstStatementExpr:
            m_gen.Value(AstChild(m_c, p, 2));
            m_w.Emit(EOp::OpPop);
            return;
        case kAstIf:
            If(p);
            return;
        case kAstWhile:
            While(p);
            return;
        case kAstRepeatUntil:
            Repeat(p);
            return;
        case kAstForNext:
            ForNext(p);
            return;
        case kAstLoop:
        case kAstExit:
            LoopExit(kind == kAstLoop);
            return;
        case kAstGoto:
            Goto(p);
            return;
        case kAstLabel:
            Label(p);
            return;
        case kAstTry:
            Try(p);
            return;
        case kAstReturn:
            Return(p);
            return;
        case kAstThrow:
            Throw(p);
            return;
        case kAstPragma:
            Pragma(p);
            return;
        case kAstSwitch:
            m_c.Message(kMsgFatal, "Not implemented yet: SWITCH");
            return;
        default:
            break;
    }
    if (kind < kAstKindCount && IsExpressionKind(kind)) {
        m_gen.Effect(p);
        return;
    }
    m_c.Message(kMsgFatal, "No code found for statement '%s'", AstKindName(p->Word()).c_str());
}

// ---- IF ----

void CStatementGen::If(CTreeNode* p) {
    struct CBranch {
        CTreeNode* pCondition;
        CTreeNode* pBody;
    };
    std::vector<CBranch> branches = {{AstChild(m_c, p, kIfCondition), AstChild(m_c, p, kIfThen)}};
    ForEachStatement(m_c, AstChild(m_c, p, kIfElseIfs), [&](CTreeNode* pElseIf) {
        if (pElseIf->Kind() != kAstElseIf) {
            m_c.Message(kMsgFatal, "No code found for statement '%s'",
                        AstKindName(pElseIf->Word()).c_str());
            return;
        }
        branches.push_back(
            {AstChild(m_c, pElseIf, kElseIfCondition), AstChild(m_c, pElseIf, kElseIfBody)});
    });
    CTreeNode* pElse = AstChild(m_c, p, kIfElse);
    bool bSCode = m_c.m_aOptions[kOptSCode] != 0;

    constexpr uint32_t kNone = UINT32_MAX;
    uint32_t nFalseBranch = kNone;
    uint32_t nEndChain = kGotoChainEnd;
    bool bElseTaken = false;  // a branch that always runs leaves no room for the others
    auto finishFalseBranch = [&] {
        if (nFalseBranch == kNone) return;
        m_w.SetTarget(nFalseBranch, m_w.Count());
        m_w.MarkTarget();
        nFalseBranch = kNone;
    };
    for (size_t i = 0; i < branches.size() && !bElseTaken; ++i) {
        const CBranch& branch = branches[i];
        finishFalseBranch();
        if (i > 0 && branch.pCondition) {
            SetLine(branch.pCondition->Line());
            m_w.RecordLine(branch.pCondition->Line());
        }
        bool bLiteral = bSCode && branch.pCondition && branch.pCondition->Is(kAstBool);
        if (bLiteral && !IsBool(branch.pCondition, true)) continue;
        if (bLiteral) {
            bElseTaken = true;
        } else {
            nFalseBranch = m_gen.Condition(branch.pCondition, false);
        }
        // An empty body must not pass on the kind of the statement before it.
        m_lastKind = i == 0 ? kAstIf : kAstElseIf;
        Statements(branch.pBody);
        bool bMore = !bElseTaken && (i + 1 < branches.size() || pElse);
        if (bMore && (m_lastKind != kAstReturn || m_w.Barrier() == m_w.Count()))
            nEndChain = m_w.JumpForward(nEndChain);
    }
    finishFalseBranch();
    if (!bElseTaken && pElse) {
        m_lastKind = kAstIf;
        Statements(pElse);
    }
    m_w.FinishChain(nEndChain, kGotoChainEnd);
}

// ---- loops ----

CStatementGen::CLoopState CStatementGen::EnterLoop() {
    CLoopState outer = {m_nLoopChain, m_nExitChain, m_nTriesInLoop};
    m_nTriesInLoop = 0;
    m_nLoopChain = m_nExitChain = kLoopChainEnd;
    return outer;
}

bool CStatementGen::LeaveLoop(const CLoopState& outer) {
    bool bLeft = m_nExitChain != kLoopChainEnd;
    m_w.FinishChain(m_nExitChain, kLoopChainEnd);
    m_nLoopChain = outer.nLoopChain;
    m_nExitChain = outer.nExitChain;
    m_nTriesInLoop = outer.nTries;
    return bLeft;
}

void CStatementGen::While(CTreeNode* p) {
    CTreeNode* pCondition = AstChild(m_c, p, kLoopCondition);
    if (IsBool(pCondition, false)) return;
    bool bEndless = IsBool(pCondition, true);

    CLoopState outer = EnterLoop();
    if (!bEndless) m_nLoopChain = m_w.JumpForward(kLoopChainEnd);

    uint32_t nStart = m_w.Count();
    // A jump back lands here; nothing written before may be taken back across it.
    if (bEndless) m_w.MarkTarget();
    Statements(AstChild(m_c, p, kLoopBody));
    m_w.FinishChain(m_nLoopChain, kLoopChainEnd);
    if (bEndless) {
        m_w.JumpBack(nStart);
    } else {
        SetLine(pCondition->Line());
        m_w.RecordLine(pCondition->Line());
        // The jump to the condition goes when the body wrote nothing.
        nStart = std::min(nStart, m_w.Count());
        m_w.SetTarget(m_gen.Condition(pCondition, true), nStart);
    }
    bool bLeft = LeaveLoop(outer);
    // The code after the loop runs when it ends, whatever its body ended with.
    if (!bEndless || bLeft) m_lastKind = kAstWhile;
}

void CStatementGen::Repeat(CTreeNode* p) {
    CTreeNode* pCondition = AstChild(m_c, p, kLoopCondition);
    CLoopState outer = EnterLoop();

    uint32_t nStart = m_w.Count();
    m_w.MarkTarget();
    Statements(AstChild(m_c, p, kLoopBody));
    m_w.FinishChain(m_nLoopChain, kLoopChainEnd);
    bool bEndless = IsBool(pCondition, false);
    if (bEndless) {
        m_w.JumpBack(nStart);
    } else if (!IsBool(pCondition, true)) {
        SetLine(pCondition->Line());
        m_w.RecordLine(pCondition->Line());
        m_w.SetTarget(m_gen.Condition(pCondition, false), nStart);
    }
    bool bLeft = LeaveLoop(outer);
    if (!bEndless || bLeft) m_lastKind = kAstRepeatUntil;
}

void CStatementGen::ForNext(CTreeNode* p) {
    CTreeNode* pIndex = AstChild(m_c, p, kForIndex);
    CTreeNode* pStart = AstChild(m_c, p, kForStart);
    CTreeNode* pLimit = AstChild(m_c, p, kForLimit);
    CTreeNode* pStep = AstChild(m_c, p, kForStep);
    if (!pIndex || !pStart || !pLimit) {
        m_c.Message(kMsgFatal, "No code found for statement '%s'", AstKindName(p->Word()).c_str());
        return;
    }

    m_gen.Assign(pIndex, pStart);
    uint32_t nStart = m_w.Count();
    m_w.MarkTarget();
    m_gen.Value(pIndex);
    m_gen.Value(pLimit);

    // Only a literal step says which way the index goes; any other counts up.
    bool bDown = false;
    if (!pStep) {
        bDown = pStart->Is(kAstInt) && pLimit->Is(kAstInt) && pLimit->Int() < pStart->Int();
        pStep = AstNewInt(m_c, bDown ? -1 : 1);
        AstSetChild(m_c, p, kForStep, pStep);
    } else if (pStep->Is(kAstInt)) {
        bDown = pStep->Int() < 0;
    } else if (pStep->Is(kAstReal)) {
        bDown = pStep->Real() < 0;
    }
    uint32_t nExit = m_w.Branch(bDown ? EOp::OpBranchLt : EOp::OpBranchGt);

    Statements(AstChild(m_c, p, kForBody));
    SetLine(p->Line());
    uint32_t nStep = m_w.Count();
    m_gen.Assign(pIndex, AstNew2(m_c, kAstAdd, pIndex, pStep));
    m_w.JumpBack(nStart);
    m_w.SetTarget(nExit, m_w.Count());
    // Steps of one to an INT literal or a slot (plus or less one) run the step, the jump and
    // the head's compare as one.
    if (pStep->Is(kAstInt) && pStep->Int() == (bDown ? -1 : 1) &&
        (pLimit->Is(kAstInt) || m_c.m_aOptions[kOptSCode])) {
        int32_t nLimit = pLimit->Is(kAstInt) ? pLimit->Int() : 0;
        m_w.FuseForStep(nStart, nExit, nStep, pLimit->Is(kAstInt) ? &nLimit : nullptr, bDown);
    }
    m_w.MarkTarget();
    m_lastKind = kAstForNext;
}

void CStatementGen::EndTries(uint32_t nCount) {
    for (uint32_t i = 0; i < nCount; ++i) m_w.Emit(EOp::OpEndTry);
}

void CStatementGen::LoopExit(bool bLoop) {
    uint32_t& nChain = bLoop ? m_nLoopChain : m_nExitChain;
    if (nChain == kNoLoop) {
        m_c.Message(1, bLoop ? "Can not find label for LOOP" : "Can not find label for EXIT");
        return;
    }
    EndTries(m_nTriesInLoop);
    nChain = m_w.JumpForward(nChain);
}

// ---- labels ----

const char* CStatementGen::LabelName(uint32_t nAtom) const { return GetAtomText(nAtom); }

CStatementGen::CLabel* CStatementGen::FindLabel(uint32_t nAtom, const char* pszUnknown) {
    const CSymbol* pSymbol = SymbolFind(m_c, nAtom);
    if (!pSymbol || pSymbol->m_nKind != kSymLabel) {
        m_c.Message(kMsgFatal, pszUnknown, LabelName(nAtom));
        return nullptr;
    }
    return &m_labels[nAtom];
}

void CStatementGen::Label(CTreeNode* p) {
    uint32_t nAtom = p->m_aWord[2];
    CLabel* pLabel = FindLabel(nAtom, "Unknown LABEL '%s'");
    if (!pLabel) return;
    // A second place would leave the GOTOs before it one target and those after it another.
    if (pLabel->bPlaced) {
        m_c.Message(kMsgFatal, "LABEL '%s' placed twice", LabelName(nAtom));
        return;
    }
    m_w.FinishChain(pLabel->nChain, kGotoChainEnd);
    pLabel->nChain = kGotoChainEnd;
    // Jumps back land here: nothing before may be taken back.
    m_w.MarkTarget();
    pLabel->bPlaced = true;
    pLabel->nCell = m_w.Count();
}

void CStatementGen::Goto(CTreeNode* p) {
    uint32_t nAtom = p->m_aWord[2];
    CLabel* pLabel = FindLabel(nAtom, "Unknown LABEL '%s' for GOTO");
    if (!pLabel) return;
    // The label's TRYs must be open here too; the ones open beyond them are left on the way,
    // each with its record.
    const std::vector<uint32_t>& target = pLabel->tries;
    if (target.size() > m_tries.size() ||
        !std::equal(target.begin(), target.end(), m_tries.begin())) {
        m_c.Message(kMsgFatal, "GOTO into a TRY block: LABEL '%s'", LabelName(nAtom));
        return;
    }
    EndTries(uint32_t(m_tries.size() - target.size()));
    if (pLabel->bPlaced)
        m_w.JumpBack(pLabel->nCell);
    else
        pLabel->nChain = m_w.JumpForward(pLabel->nChain);
}

// ---- TRY, RETURN, THROW ----

void CStatementGen::Try(CTreeNode* p) {
    CTreeNode* pBody = AstChild(m_c, p, kTryBody);
    CTreeNode* pTarget = AstChild(m_c, p, kTryTarget);
    CTreeNode* pHandler = AstChild(m_c, p, kTryHandler);
    if (!pBody) return;

    uint32_t nTry = m_w.Branch(EOp::OpTry);
    m_tries.push_back(AstRef(m_c, p));
    ++m_nTriesInLoop;
    Statements(pBody);
    m_tries.pop_back();
    --m_nTriesInLoop;

    if (!pTarget && !pHandler) {
        // A THROW resumes two cells after the target: at the OpTryEnd, which the body reaches
        // too.
        m_w.SetTarget(nTry, m_w.Count() - 2);
        m_w.MarkTarget();
        m_w.Emit(EOp::OpEndTry);
        m_lastKind = kAstTry;
        return;
    }
    m_w.Emit(EOp::OpEndTry);
    uint32_t nOverHandler = m_w.JumpForward();
    // A THROW resumes after the jump's operand.
    m_w.SetTarget(nTry, nOverHandler - 1);
    m_w.MarkTarget();
    if (Profiling()) m_w.Emit(EOp::OpProfileResume, {m_c.m_nName});
    if (pTarget) {
        m_w.Emit(EOp::OpEndTryKeep);
        m_w.Hold(1);  // the thrown value arrives with the jump; no row pushes it
        m_gen.Store(pTarget);
    } else {
        m_w.Emit(EOp::OpEndTry);
    }
    m_lastKind = kAstTry;
    Statements(pHandler);
    m_w.FinishJump(nOverHandler);
    m_lastKind = kAstTry;
}

void CStatementGen::Return(CTreeNode* p) {
    CTreeNode* pValue = AstChild(m_c, p, 2);
    EndTries(uint32_t(m_tries.size()));
    if (Profiling()) m_w.Emit(EOp::OpProfileLeave, {m_c.m_nName});
    if (!pValue) {
        m_w.Emit(EOp::OpRetNil);
        return;
    }
    if (m_c.m_aOptions[kOptSCode]) {
        uint32_t nLastParam = m_c.m_nArgCount - 1 + (m_c.m_nKind == kSourceOn ? 1 : 0);
        if (pValue->Is(kAstNil)) {
            m_w.Emit(EOp::OpRetNil);
            return;
        }
        // SELF and the last parameter are read at their frame positions: a call may pass more
        // values than there are parameters, and the result slot is then the last value passed.
        if (pValue->Is(kAstSelf)) {
            m_w.Emit(EOp::OpRetSelf);
            return;
        }
        if (pValue->Is(kAstLocal)) {
            uint32_t nSlot = pValue->m_aWord[2];
            m_gen.NoteLocalRead(nSlot);
            if (nSlot < FamilyLength(EOp::OpRetLoc1))
                m_w.Emit(Family(EOp::OpRetLoc1, nSlot));
            else
                m_w.Emit(EOp::OpRetSlot, {IntCell(LocalSlotOffset(int32_t(nSlot)))});
            return;
        }
        if (pValue->Is(kAstArgument) && m_c.m_nArgCount > 0 && pValue->m_aWord[2] == nLastParam) {
            m_w.Emit(EOp::OpRetSlot, {IntCell(ArgumentOffset(nLastParam))});
            return;
        }
        if (pValue->Is(kAstBool)) {
            m_w.Emit(pValue->Int() ? EOp::OpRetTrue : EOp::OpRetFalse);
            return;
        }
    }
    m_gen.Value(pValue);
    m_w.Emit(EOp::OpRetTop);
}

void CStatementGen::Throw(CTreeNode* p) {
    CTreeNode* pValue = AstChild(m_c, p, 2);
    if (Profiling()) m_w.Emit(EOp::OpProfileLeave, {m_c.m_nName});
    if (!pValue) {
        m_w.Emit(EOp::OpThrowNil);
        return;
    }
    m_gen.Value(pValue);
    m_w.Emit(EOp::OpThrow);
}

void CStatementGen::Pragma(CTreeNode* p) {
    auto nOp = uint32_t(p->Int());
    int32_t* pOptions = m_c.m_aOptions.data();
    switch (nOp) {
        case kPragmaTraceOn:
        case kPragmaTraceOff:
            pOptions[kOptTraceAssign] = pOptions[kOptTraceResult] = nOp == kPragmaTraceOn;
            return;
        case kPragmaTraceAssignOn:
        case kPragmaTraceAssignOff:
            pOptions[kOptTraceAssign] = nOp == kPragmaTraceAssignOn;
            return;
        case kPragmaTraceResultOn:
        case kPragmaTraceResultOff:
            pOptions[kOptTraceResult] = nOp == kPragmaTraceResultOn;
            return;
        case kPragmaByCopyOn:
        case kPragmaByCopyOff:
            pOptions[kOptByCopy] = nOp == kPragmaByCopyOn;
            return;
        case kPragmaCodePos:
        case kPragmaCodeTime:
            // A constant as a statement: pushed and dropped, so that the stack stays level.
            m_gen.Effect(p);
            return;
        default:
            m_c.Message(1, "Unknown PragmaType %u", nOp);
            return;
    }
}

bool GenerateStatementCode(CCompiler& c, CTreeNode* pBody, Routine& routine) {
    CCodeWriter w(c);
    CStatementGen gen(c, w);
    bool bImplicitReturn = gen.Body(pBody);
    routine.m_nCodeCells = w.CopyTo(routine);
    c.m_nFlags |= gen.Capabilities();
    routine.m_nFlags = c.m_nFlags;
    return bImplicitReturn;
}
