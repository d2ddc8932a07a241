// The statement parser.
#include "script/compiler/Statement.h"

#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

// Result type bits that make a discarded result worth a note. A type made up only of the cleared
// bits, 0x010000AF, draws none.
constexpr uint32_t kResultStatementMask = 0xFEFFFF50;

// End of text counts as a line end, so that loops running to the end of a line also stop on a last
// line without a line break.
bool IsLineEnd(const CCompiler& c) {
    return c.m_nToken == kTokEndOfLine || c.m_nToken == kTokEndOfText;
}

// The keyword atom of the current token, 0 for none. A keyword followed by a colon is a name.
uint32_t KeywordOf(const CCompiler& c) {
    // For a name token m_nTokenLen holds the character that follows the name, not a length;
    // Declaration and ParseBody rely on the same use.
    if (c.m_nToken != kTokName || c.m_nTokenLen == ':') return 0;
    auto nAtom = uint32_t(c.m_nTokenValue);
    // The range test needs the keyword atoms to be numbered without gaps from kAtomEnd to
    // kAtomExtern.
    return nAtom >= kAtomEnd && nAtom <= kAtomExtern ? nAtom : 0;
}

bool AtKeyword(const CCompiler& c, uint32_t nAtom) { return KeywordOf(c) == nAtom; }

void SkipLineEnds(CCompiler& c) {
    while (c.m_nToken == kTokEndOfLine) c.NextToken();
}

// Error recovery: the line end stays the current token, so List goes on with the next line.
void SkipToLineEnd(CCompiler& c) {
    while (!IsLineEnd(c)) c.NextToken();
}

// Source text as messages and the assertion quote it: blanks and control characters trimmed.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && uint8_t(text.front()) <= 32) text.remove_prefix(1);
    while (!text.empty() && uint8_t(text.back()) <= 32) text.remove_suffix(1);
    return text;
}

// Offsets count from the start of the source. A reversed range gives an empty text, and the view
// points into the source, so it must be copied to outlive it.
std::string_view SourceBetween(const CCompiler& c, uint32_t nStart, uint32_t nEnd) {
    if (nEnd < nStart) nEnd = nStart;
    return std::string_view(c.m_pSource + nStart, nEnd - nStart);
}

CTreeNode* WithValue(CCompiler& c, EAstKind kind, uint32_t nValue) {
    CTreeNode* p = AstNew(c, kind);
    p->m_aWord[2] = nValue;
    return p;
}

// The argument list of the items given after the items of a parsed list.
CTreeNode* Prepend(CCompiler& c, CTreeNode* pFirst, CTreeNode* pList, uint32_t nCount) {
    // With nCount 2 the array has three places: the first item at 0 and the list's two at 1 and 2.
    // With nCount 0 the list may be null and is not read.
    std::vector<CTreeNode*> items(nCount + 1);
    items[0] = pFirst;
    if (nCount) AstArguments(c, pList, nCount, items.data() + 1);
    return AstMakeArguments(c, items.data(), nCount + 1);
}

class CStatementParser {
public:
    explicit CStatementParser(CCompiler& c) : m_c(c) {}

    CTreeNode* List();
    // One statement at the current token; null when it makes none.
    CTreeNode* Statement();

private:
    CTreeNode* Keyword(uint32_t nKeyword, uint32_t nLine);
    CTreeNode* If(uint32_t nLine);
    CTreeNode* Try();
    CTreeNode* While();
    CTreeNode* Repeat();
    CTreeNode* For();
    CTreeNode* Return();
    CTreeNode* Throw();
    CTreeNode* Do();
    CTreeNode* GotoLabel(uint32_t nKeyword);
    CTreeNode* Declaration(uint32_t nKeyword);
    CTreeNode* Print();
    CTreeNode* Debug();
    CTreeNode* ExpressionStatement();

    CCompiler& m_c;
};

// Collects statements up to the end of the text or a block terminator. The terminator stays the
// current token, because only the caller knows which ones fit its block.
CTreeNode* CStatementParser::List() {
    CStatementList list;
    for (;;) {
        SkipLineEnds(m_c);
        if (m_c.m_nToken == kTokEndOfText) break;
        uint32_t nKeyword = KeywordOf(m_c);
        // This range must hold each keyword that can close or divide a block, such as ELSEIF,
        // CATCH and NEXT, or the body would run on past it.
        if (nKeyword >= kAtomEnd && nKeyword <= kAtomUntil) break;
        // Taken before parsing, since a block statement moves m_nLine on to its last line.
        auto nLine = uint32_t(m_c.m_nLine);
        if (CTreeNode* p = Statement()) {
            p->SetLine(nLine);
            list.Append(m_c, p);
        }
    }
    return list.m_pHead;
}

// Keywords are tried first. A keyword with a colon after it is none to KeywordOf and so falls
// through to the expression.
CTreeNode* CStatementParser::Statement() {
    auto nLine = uint32_t(m_c.m_nLine);
    if (uint32_t nKeyword = KeywordOf(m_c)) return Keyword(nKeyword, nLine);
    if (m_c.m_nToken == '?') return Print();
    if (m_c.m_nToken == '!') return Debug();
    return ExpressionStatement();
}

CTreeNode* CStatementParser::Keyword(uint32_t nKeyword, uint32_t nLine) {
    switch (nKeyword) {
        case kAtomIf:
            return If(nLine);
        case kAtomTry:
            return Try();
        case kAtomLoop:
        case kAtomExit:
            m_c.NextToken();
            return AstNew(m_c, nKeyword == kAtomLoop ? kAstLoop : kAstExit);
        case kAtomWhile:
            return While();
        case kAtomRepeat:
            return Repeat();
        case kAtomFor:
            return For();
        case kAtomReturn:
            return Return();
        case kAtomThrow:
            return Throw();
        case kAtomDo:
            return Do();
        case kAtomPragma: {
            // An operation of 0 leaves nothing in the tree; any other becomes a node at this place
            // in the statement order.
            int nOperation = m_c.ParsePragma();
            return nOperation ? WithValue(m_c, kAstPragma, uint32_t(nOperation)) : nullptr;
        }
        case kAtomGoto:
        case kAtomLabel:
            return GotoLabel(nKeyword);
        case kAtomLocal:
        case kAtomGlobal:
        case kAtomExtern:
            return Declaration(nKeyword);
        default:
            // A terminator where a statement should start: the caller's list ends there.
            m_c.Message(kMsgFatal, "Syntax error: %s", m_c.TokenText().c_str());
            return nullptr;
    }
}

// Builds one node for the whole chain: child 2 the condition, 3 its body, 4 the ELSE body, 5 the
// list of ELSEIF nodes. IF a, ELSEIF b, ELSEIF d, ELSE thus gives one If node with two ElseIf
// nodes under child 5, each with its own condition and body.
CTreeNode* CStatementParser::If(uint32_t nLine) {
    CCompiler& c = m_c;
    c.NextToken();
    CTreeNode* pIf = AstNew(c, kAstIf);
    AstSetChild(c, pIf, 2, ParseCondition(c));
    AstSetChild(c, pIf, 3, List());
    uint32_t nLastLine = nLine;
    CStatementList elseIfs;
    while (AtKeyword(c, kAtomElseif)) {
        nLastLine = uint32_t(c.m_nLine);
        c.NextToken();
        CTreeNode* pElseIf = AstNew(c, kAstElseIf);
        // List sets the line of the If node only, so each ELSEIF and its condition get theirs
        // here.
        pElseIf->SetLine(nLastLine);
        CTreeNode* pCondition = ParseCondition(c);
        pCondition->SetLine(nLastLine);
        AstSetChild(c, pElseIf, 2, pCondition);
        AstSetChild(c, pElseIf, 3, List());
        elseIfs.Append(c, pElseIf);
    }
    if (AtKeyword(c, kAtomElse)) {
        c.NextToken();
        AstSetChild(c, pIf, 4, List());
    }
    AstSetChild(c, pIf, 5, elseIfs.m_pHead);
    // The plain END closes this block as well as its own keyword does. On a missing END the token
    // is left alone, so an enclosing block can still match it.
    if (AtKeyword(c, kAtomEnd) || AtKeyword(c, kAtomEndif))
        c.NextToken();
    else
        c.Message(kMsgError, "Missing END(IF) for IF/ELSEIF in line %u", nLastLine + 1);
    return pIf;
}

// Child 2 is the guarded body, 3 the CATCH expression, 4 the handler. A bare CATCH leaves child 3
// unset, and a TRY without CATCH leaves both 3 and 4 unset.
CTreeNode* CStatementParser::Try() {
    CCompiler& c = m_c;
    c.NextToken();
    CTreeNode* pTry = AstNew(c, kAstTry);
    AstSetChild(c, pTry, 2, List());
    if (AtKeyword(c, kAtomCatch)) {
        c.NextToken();
        // Only an expression on the CATCH line itself belongs to it; after a line end the
        // handler's first statement follows.
        if (!IsLineEnd(c)) {
            AstSetChild(c, pTry, 3, ParseExpression(c));
            c.ExpectEndOfLine();
        }
        AstSetChild(c, pTry, 4, List());
    }
    if (AtKeyword(c, kAtomEnd) || AtKeyword(c, kAtomEndtry))
        c.NextToken();
    else
        c.Message(kMsgError, "Missing END(TRY) in TRY");
    return pTry;
}

CTreeNode* CStatementParser::While() {
    CCompiler& c = m_c;
    c.NextToken();
    CTreeNode* pCondition = ParseCondition(c);
    SkipLineEnds(c);
    CTreeNode* pBody = List();
    if (AtKeyword(c, kAtomEnd) || AtKeyword(c, kAtomEndwhile)) {
        // The condition takes the line of the END, while List gives the While node the line of the
        // WHILE.
        pCondition->SetLine(uint32_t(c.m_nLine));
        c.NextToken();
    } else {
        c.Message(kMsgError, "Missing END(WHILE) in WHILE");
    }
    return AstNew2(c, kAstWhile, pCondition, pBody);
}

// The body comes first in the source, but the node takes the condition as its first child, as the
// While node does.
CTreeNode* CStatementParser::Repeat() {
    CCompiler& c = m_c;
    c.NextToken();
    CTreeNode* pBody = List();
    CTreeNode* pCondition = nullptr;
    if (AtKeyword(c, kAtomUntil)) {
        auto nLine = uint32_t(c.m_nLine);
        c.NextToken();
        pCondition = ParseCondition(c);
        pCondition->SetLine(nLine);
        SkipLineEnds(c);
    } else {
        c.Message(kMsgError, "Missing UNTIL in REPEAT");
        // A constant TRUE stands in after the error, so that the node still has a condition.
        pCondition = AstNewBool(c, true);
    }
    return AstNew2(c, kAstRepeatUntil, pCondition, pBody);
}

CTreeNode* CStatementParser::For() {
    CCompiler& c = m_c;
    c.NextToken();
    // Kept now, because the name is needed again at NEXT, when the token has long moved on.
    uint32_t nIndexAtom = c.m_nToken == kTokName ? uint32_t(c.m_nTokenValue) : 0;
    // Resolving does not consume the name; the NextToken after it does. On failure the token
    // stays, and a NIL node takes the index's place so that the rest of the loop can still be
    // parsed.
    CTreeNode* pIndex = ResolveForIndex(c);
    if (pIndex) {
        c.NextToken();
    } else {
        c.Message(kMsgError, "Bad index var in FOR...NEXT");
        pIndex = AstNew(c, kAstNil);
    }
    if (c.m_nToken == kTokAssign)
        c.NextToken();
    else
        c.Message(kMsgError, "Missing := in FOR...NEXT");
    CTreeNode* pStart = ParseExpression(c);
    CheckNumber(c, pStart);
    if (AtKeyword(c, kAtomTo))
        c.NextToken();
    else
        c.Message(kMsgError, "Missing TO in FOR...NEXT");
    CTreeNode* pLimit = ParseExpression(c);
    CheckNumber(c, pLimit);
    CTreeNode* pStep = nullptr;
    // STEP is compared by its atom alone, without KeywordOf's range and colon tests. Without a
    // STEP the child stays null.
    if (c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == kAtomStep) {
        c.NextToken();
        pStep = ParseExpression(c);
        CheckNumber(c, pStep);
    }
    CTreeNode* pBody = List();
    // FOR closes with NEXT only; unlike IF, TRY and WHILE it does not accept END.
    if (AtKeyword(c, kAtomNext)) {
        c.NextToken();
        // NEXT i consumes the index's name; any other token starts the next statement.
        if (nIndexAtom && c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == nIndexAtom)
            c.NextToken();
    } else {
        c.Message(kMsgError, "Missing NEXT in FOR...NEXT");
    }
    CTreeNode* pFor = AstNew(c, kAstForNext);
    AstSetChild(c, pFor, 2, pIndex);
    AstSetChild(c, pFor, 3, pStart);
    AstSetChild(c, pFor, 4, pLimit);
    AstSetChild(c, pFor, 5, pStep);
    AstSetChild(c, pFor, 6, pBody);
    return pFor;
}

// The two return flags last beyond this call, so a mix is noticed at whichever form comes second.
// Each RETURN with a value also widens m_nResultType, which ends up covering all of them.
CTreeNode* CStatementParser::Return() {
    CCompiler& c = m_c;
    c.NextToken();
    if (IsLineEnd(c)) {
        if (c.m_bValueReturn) c.Message(3, "Mix of RETURN and RETURN <expr>");
        c.m_bPlainReturn = true;
        return AstNew(c, kAstReturn);
    }
    CTreeNode* pValue = ParseExpression(c);
    if (c.m_nKind == kSourceAction) c.Message(2, "RETURN value in ACTION");
    c.m_bValueReturn = true;
    if (c.m_bPlainReturn) c.Message(3, "Mix of RETURN and RETURN <expr>");
    c.m_nResultType = MergeResultType(c.m_nResultType, int32_t(AstType(c, pValue)));
    return AstNew1(c, kAstReturn, pValue);
}

CTreeNode* CStatementParser::Throw() {
    CCompiler& c = m_c;
    c.NextToken();
    if (IsLineEnd(c)) return AstNew(c, kAstThrow);
    return AstNew1(c, kAstThrow, ParseExpression(c));
}

CTreeNode* CStatementParser::Do() {
    CCompiler& c = m_c;
    c.NextToken();
    // Stays 0 for a token of another type and for an empty string, and both end in the error
    // below. For a string token m_nTokenLen is the real length of the text.
    uint32_t nAtom = 0;
    if (c.m_nToken == kTokName)
        nAtom = uint32_t(c.m_nTokenValue);
    else if (c.m_nToken == kTokString && c.m_nTokenLen > 0)
        nAtom = Symbols.Add(c.m_pszTokenText, uint32_t(c.m_nTokenLen));
    if (!nAtom) {
        c.Message(kMsgError, "Missing or bad action name in DO");
        SkipToLineEnd(c);
        return nullptr;
    }
    c.NextToken();
    return WithValue(c, kAstAction, nAtom);
}

CTreeNode* CStatementParser::GotoLabel(uint32_t nKeyword) {
    CCompiler& c = m_c;
    c.NextToken();
    if (c.m_nToken != kTokName) {
        c.Message(kMsgFatal, "Unexpected token '%s'", c.TokenText().c_str());
        return nullptr;
    }
    // The name's terminating zero is part of the label's atom, so that a label never meets a
    // variable of the same name.
    std::string strName = GetAtomText(uint32_t(c.m_nTokenValue));
    // The label AGAIN becomes an atom of 6 characters, its 5 letters and the zero.
    uint32_t nLabel = Symbols.Add(strName.c_str(), uint32_t(strName.size() + 1));
    c.NextToken();
    // LABEL enters the name in the compiler's table, GOTO only refers to it, so a jump may stand
    // before its label.
    if (nKeyword == kAtomLabel) {
        EnterLabel(c, nLabel);
        return WithValue(c, kAstLabel, nLabel);
    }
    return WithValue(c, kAstGoto, nLabel);
}

// Names without an initial value are entered and make no node; the first with one ends the call
// and returns its assignment. In LOCAL a, b := 1, d the first call enters a and returns the
// assignment to b. The comma is then turned back into LOCAL, and List's next statement declares d.
CTreeNode* CStatementParser::Declaration(uint32_t nKeyword) {
    CCompiler& c = m_c;
    const char* pszKeyword = nKeyword == kAtomLocal    ? "LOCAL"
                             : nKeyword == kAtomGlobal ? "GLOBAL"
                                                       : "EXTERN";
    uint32_t nSymKind = nKeyword == kAtomLocal    ? kSymLocal
                        : nKeyword == kAtomGlobal ? kSymGlobal
                                                  : kSymExtern;
    EAstKind nodeKind = nKeyword == kAtomLocal    ? kAstLocal
                        : nKeyword == kAtomGlobal ? kAstGlobal
                                                  : kAstExtern;
    c.NextToken();
    for (;;) {
        if (c.m_nToken != kTokName) {
            c.Message(kMsgError, "No valid name after %s", pszKeyword);
            SkipToLineEnd(c);
            return nullptr;
        }
        auto nAtom = uint32_t(c.m_nTokenValue);
        uint32_t nSlot = 0;
        // A repeated name of the same kind only warns and keeps its slot, so an initial value
        // still reaches the same variable. Another kind is an error, and the rest of the line is
        // dropped.
        if (const CSymbol* pSymbol = SymbolFind(c, nAtom)) {
            if (pSymbol->m_nKind != nSymKind) {
                c.Message(kMsgError, "Naming conflict: '%s' already declared as %s",
                          GetAtomText(nAtom), VarKindName(pSymbol->m_nKind));
                SkipToLineEnd(c);
                return nullptr;
            }
            c.Message(2, "Warning: %s '%s' already declared", pszKeyword, GetAtomText(nAtom));
            nSlot = pSymbol->m_nValue;
        } else if (nKeyword == kAtomLocal) {
            nSlot = EnterLocal(c, nAtom);
        } else {
            int32_t nShared =
                nKeyword == kAtomGlobal ? FindOrAddGlobal(c, nAtom) : FindOrAddExtern(c, nAtom);
            if (nShared < 0) {  // an atom beyond the 16 bits of the name tables
                c.Message(kMsgError, "No valid name after %s", pszKeyword);
                SkipToLineEnd(c);
                return nullptr;
            }
            // The name is entered before its initial value is parsed, so that expression already
            // finds it.
            nSlot = uint32_t(nShared);
            SymbolEnter(c, nAtom, nSymKind, nSlot);
        }
        c.NextToken();
        if (IsLineEnd(c)) return nullptr;
        if (c.m_nToken == ',') {
            c.NextToken();
            continue;
        }
        if (c.m_nToken != kTokAssign) {
            c.Message(kMsgError, "Bad syntax for %s '%s'", pszKeyword, GetAtomText(nAtom));
            SkipToLineEnd(c);
            return nullptr;
        }
        c.NextToken();
        CTreeNode* pValue = ParseExpression(c);
        CTreeNode* pAssign = AstNew2(c, kAstAssigns, WithValue(c, nodeKind, nSlot), pValue);
        if (c.m_nToken == ',') {
            // The declaration goes on as if its keyword were written again.
            c.m_nToken = kTokName;
            c.m_nTokenValue = int32_t(nKeyword);
            // Any character but a colon would do: KeywordOf must see the rewritten token as a
            // keyword.
            c.m_nTokenLen = ' ';
        }
        return pAssign;
    }
}

// "?" and "??": a call of Out or OutAdd; the current token is the "?" (or the "!" of "!?").
CTreeNode* CStatementParser::Print() {
    CCompiler& c = m_c;
    const char* p = c.m_pSource;
    // Read straight from the source, since m_nPos is the offset just after the current token. Only
    // a second "?" with no blank between makes OutAdd.
    bool bAdd = p[c.m_nPos] == '?';
    if (bAdd) ++c.m_nPos;
    CTreeNode* pList = nullptr;
    uint32_t nArgs = 0;
    if (p[c.m_nPos] == '[') {
        // ?[text]: the characters as they stand, one STRING.
        uint32_t nStart = ++c.m_nPos;
        uint32_t nEnd = nStart;
        while (p[nEnd] && p[nEnd] != ']' && p[nEnd] != '\n') ++nEnd;
        // Without a closing bracket the text ends at the line break, and a carriage return before
        // it is left out. The scan position nEnd stays where it is, so the line end is still read
        // as a token.
        uint32_t nTextEnd = nEnd;
        if (p[nEnd] != ']' && nTextEnd > nStart && p[nTextEnd - 1] == '\r') --nTextEnd;
        if (nTextEnd > nStart) {
            pList = AstNewString(c, SourceBetween(c, nStart, nTextEnd));
            nArgs = 1;
        }
        // The tokenizer did not see the bracketed text, so its position is moved past it by hand
        // before the next token is read.
        c.m_nPos = p[nEnd] == ']' ? nEnd + 1 : nEnd;
        c.NextToken();
    } else {
        uint32_t nStart = c.m_nPos;
        c.NextToken();
        if (!IsLineEnd(c)) {
            pList = ParseExpressionList(c, nArgs);
            if (c.m_aOptions[kOptQOut]) {
                // With this option the source of the arguments goes along as one more string: "?
                // a+b" also passes "//a+b;". The quoted text ends where the token after the list
                // starts.
                std::string strQuote = "//";
                strQuote += Trimmed(SourceBetween(c, nStart, c.m_nTokenStart));
                strQuote += ';';
                pList = AstAppendArgument(c, pList, AstNewString(c, strQuote));
                ++nArgs;
            }
        }
    }
    const char* pszName = bAdd ? "OutAdd" : "Out";
    const void* pRecord = CompilerSysfuncLookup(Symbols.Add(pszName));
    if (!pRecord) {
        c.ReportInvalidFunction(pszName);
        return nullptr;
    }
    CSysfuncFacts facts = CompilerSysfuncFacts(pRecord);
    // The records of one name form a chain. With three arguments the walk passes records that take
    // at most one or two and stops at the first that takes three or more, or at the last.
    while (facts.m_nMaxArgs < nArgs && facts.m_pNext) {
        pRecord = facts.m_pNext;
        facts = CompilerSysfuncFacts(pRecord);
    }
    // A maximum of 255 stands for no limit, so a last record with it accepts even 300 arguments.
    if (facts.m_nMaxArgs < nArgs && facts.m_nMaxArgs != 255) {
        c.Message(kMsgError, "Too many arguments for sysfunc '%s'\n%s\n%s", pszName,
                  CompilerSysfuncSignature(pRecord).c_str(), facts.m_pszHelp);
        return nullptr;
    }
    CTreeNode* pCall = AstNew(c, kAstSyscall);
    // The target is the record's address, which ExpressionStatement reads back in the same way.
    // The count word also carries the flag that marks the call as a statement.
    pCall->SetWide(kCallTarget, uint64_t(reinterpret_cast<uintptr_t>(pRecord)));
    pCall->m_aWord[kCallCount] = nArgs | kCountStatement;
    AstSetChild(c, pCall, kCallList, pList);
    return pCall;
}

// "!": a statement for debug builds only, an assertion, or "!?" printing.
CTreeNode* CStatementParser::Debug() {
    CCompiler& c = m_c;
    auto nLine = uint32_t(c.m_nLine);
    char chNext = c.m_pSource[c.m_nPos];
    bool bDebug = c.m_aOptions[kOptDebug] != 0;
    if (chNext == '.' || chNext == '?') {
        // Without the debug option the line is only read token by token and never parsed, so it
        // makes no node and its names are not resolved.
        if (!bDebug) {
            SkipToLineEnd(c);
            return nullptr;
        }
        if (chNext == '?') {
            ++c.m_nPos;
            return Print();
        }
        ++c.m_nPos;
        c.NextToken();
        return Statement();
    }
    c.NextToken();
    // Tested before the debug option, so a lone "!" is an error in every build.
    if (IsLineEnd(c)) {
        c.Message(kMsgError, "Parser error in statements");
        return nullptr;
    }
    if (!bDebug) {
        SkipToLineEnd(c);
        return nullptr;
    }
    // Marks the start of the condition, whose source text becomes the assertion's first argument.
    uint32_t nStart = c.m_nTokenStart;
    CTreeNode* pCondition = ParseCondition(c);
    std::string strText(Trimmed(SourceBetween(c, nStart, c.m_nTokenStart)));
    CTreeNode* pList = nullptr;
    uint32_t nCount = 0;
    if (c.m_nToken == ',') {
        c.NextToken();
        pList = ParseExpressionList(c, nCount);
    }
    CTreeNode* pArgs = Prepend(c, AstNewString(c, strText), pList, nCount);
    CTreeNode* pCall = AstNew(c, kAstCall);
    // The assertion function's number is stored negated and widened to 64 bits: 5 becomes -5. A
    // system call's target is a record address instead.
    pCall->SetWide(kCallTarget, uint64_t(-int64_t(c.m_nAssertFunc)));
    pCall->m_aWord[kCallCount] = (nCount + 1) | kCountStatement;
    AstSetChild(c, pCall, kCallList, pArgs);
    // List sets a line on the If node only, so the inner call gets its own.
    pCall->SetLine(nLine);
    // "!x > 0, y" becomes IF NOT (x > 0) around a call with the two arguments "x > 0" and y.
    // Further arguments are therefore evaluated only when the condition fails.
    CTreeNode* pIf = AstNew(c, kAstIf);
    AstSetChild(c, pIf, 2, AstNew1(c, kAstNot, pCondition));
    AstSetChild(c, pIf, 3, pCall);
    return pIf;
}

// Parses an expression and turns its top node into the statement form, mostly by changing the node
// in place. Calls get a flag in their count word, assignments another kind, and what has no
// statement form is wrapped with a warning.
CTreeNode* CStatementParser::ExpressionStatement() {
    CCompiler& c = m_c;
    // Noted before parsing, which moves the token on; the default case needs it.
    bool bName = c.m_nToken == kTokName;
    CTreeNode* p = ParseExpression(c);
    switch (p->Kind()) {
        case kAstSyscall: {
            p->m_aWord[kCallCount] |= kCountStatement;
            // Level 6 passes no WARNING option: a note for a raised limit only. The facts
            // carry no capability class, so the result mask alone decides.
            auto pRecord = reinterpret_cast<const void*>(uintptr_t(p->Wide(kCallTarget)));
            CSysfuncFacts facts = CompilerSysfuncFacts(pRecord);
            if ((facts.m_nResult & 0x1FFFFFFF & kResultStatementMask) && facts.m_pszName[0] != '_')
                c.Message(6, "Statement %s()", facts.m_pszName);
            return p;
        }
        case kAstCall:
        case kAstSSend:
        case kAstParentSend: {
            p->m_aWord[kCallCount] |= kCountStatement;
            const Routine* pRoutine = AstRoutine(p);
            if (pRoutine && pRoutine->m_nFlags == 0 &&
                (uint32_t(pRoutine->m_nResultType) & kResultStatementMask)) {
                const char* pszName = GetAtomText(pRoutine->m_nName);
                // A routine still uncompiled has no known result, so it gets the recursion note
                // instead, except when it is the routine being compiled.
                if (pRoutine->m_nResultType != kRoutineResultUncompiled)
                    c.Message(6, "Statement %s()", pszName);
                else if (pRoutine != c.m_pRoutine)
                    c.Message(5, "Recursion by %s()", pszName);
            }
            return p;
        }
        case kAstSend:
        case kAstVerify:
            p->m_aWord[3] |= kCountStatement;
            return p;
        case kAstAssign:
            // Only the node word changes: the target and the value stay.
            p->m_aWord[0] = AstNodeWord(kAstAssigns);
            return p;
        case kAstPostInc:
        case kAstPostDec: {
            // As a statement x++ becomes x := x + 1, since nobody uses the old value. The target
            // node then hangs under both the assignment and the sum, so a change made to it in
            // place shows in both.
            CTreeNode* pTarget = AstChild(c, p, 2);
            EAstKind op = p->Kind() == kAstPostInc ? kAstAdd : kAstSub;
            return AstNew2(c, kAstAssigns, pTarget, AstNew2(c, op, pTarget, AstNewInt(c, 1)));
        }
        case kAstMutex:
            return p;
        // The silent drop needs a statement that began with a name. A bare 5 still gets the
        // warning and is kept under a StatementExpr node.
        default:
            // A folded call such as DeclareGlobal(#x) leaves a literal that does nothing.
            if (bName && (p->Is(kAstInt) || p->Is(kAstBool))) return nullptr;
            c.Message(1, "Warning: statement expression: %s", AstNodeName(p->m_aWord).c_str());
            return AstNew1(c, kAstStatementExpr, p);
    }
}

}  // namespace

// Joins the result types of a routine's RETURNs. 0 means none so far and takes the new type. Two
// types whose bits together are exactly kRoutineResultNumber give that, so a number joined with
// one of its parts stays a number; other unequal pairs give kRoutineResultAny.
int32_t MergeResultType(int32_t nResult, int32_t nType) {
    if (nResult == nType) return nResult;
    if (nResult == 0) return nType;
    if ((nResult | nType) == kRoutineResultNumber) return kRoutineResultNumber;
    return kRoutineResultAny;
}

// A terminator without an open block also ends this list and is left as the current token, so a
// caller can tell it from the end of the text.
CTreeNode* ParseStatements(CCompiler& c) { return CStatementParser(c).List(); }

CTreeNode* ParseBody(CCompiler& c) {
    SkipLineEnds(c);
    // String sets are accepted only ahead of the first statement. The same word followed by a
    // colon or a parenthesis is an ordinary name and starts the statements.
    while (c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == kAtomStringSet &&
           c.m_nTokenLen != ':' && c.m_nTokenLen != '(') {
        ParseStringSet(c);
        SkipLineEnds(c);
    }
    return ParseStatements(c);
}
