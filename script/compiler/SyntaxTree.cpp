// The syntax tree's nodes, lists, string handles and static types.
#include "script/compiler/SyntaxTree.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/TextEscape.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Poly.h"

namespace {

// Builds, reads and prints the syntax tree, a run of words in the compiler's tree buffer, along
// with the list of strings its nodes refer to. A compile-time table gives each kind its node word,
// from which AstNew takes the size to reserve; links between nodes are stored as word indexes and
// turned into pointers by AstAt. String operands hold a handle and a separate length, and
// StrHandleText takes both. The string list owns its entries until they are released, taken by a
// routine through StrHandleTakeAll or freed by StrHandleFreeAll.
constexpr uint32_t S = kNodeStatement;
constexpr uint32_t E = kNodeExpression;
constexpr uint32_t L = kNodeLiteral;

// nSize counts the node word and the line word as well as the operands, so a kind with one operand
// word has size 3. nType has to fit the 11-bit type field of the node word.
struct CKindShape {
    uint32_t nSize;
    uint32_t nFlags;
    uint32_t nType;
};

// Size in words, flags and type field of every kind, by kind number.
constexpr std::array<CKindShape, kAstKindCount> kShapes = {{
    {3, E, kTypeNumber},    // ABS
    {3, E, kPolyBool},      // NOT
    {3, E, kPolyInt},       // ~
    {3, E, kTypeNumber},    // NEG
    {4, E, kPolyBool},      // AND
    {4, E, kPolyBool},      // OR
    {4, E, kPolyInt},       // &
    {4, E, kPolyInt},       // ^
    {4, E, kPolyInt},       // |
    {4, E, 0},              // ADD
    {4, E, kTypeNumber},    // SUB
    {4, E, kTypeNumber},    // MUL
    {4, E, kPolyReal},      // DIV
    {4, E, kTypeNumber},    // POW
    {4, E, kTypeNumber},    // MOD
    {4, E, kPolyInt},       // <<
    {4, E, kPolyInt},       // >>
    {4, E, kPolyBool},      // >
    {4, E, kPolyBool},      // <
    {4, E, kPolyBool},      // =
    {4, E, kPolyBool},      // >=
    {4, E, kPolyBool},      // !=
    {4, E, kPolyBool},      // <=
    {4, S | E, 0},          // CONS
    {3, S, 0},              // statement expression
    {4, S, 0},              // WHILE
    {7, S, 0},              // FORNEXT
    {0, 0, 0},              // SWITCH: reserved, never made
    {6, S, 0},              // IF
    {5, S, 0},              // ELSEIF
    {2, S, 0},              // EXIT
    {2, S, 0},              // LOOP
    {6, E, kPolyBool},      // VERIFY
    {6, E, 0},              // SYSCALL: record (64), count, list
    {6, E, 0},              // CALL: routine (64) or -atom, count, list
    {3, L, kPolyInt},       // INT
    {3, 0, 0},              // LOCAL
    {3, 0, 0},              // GLOBAL
    {3, L, kPolySymbol},    // SYMBOL
    {4, L, kPolyString},    // STRING
    {4, L, kPolyReal},      // REAL
    {2, L, kPolyNil},       // NIL
    {7, E, 0},              // ARRAY ELEMENT
    {5, L, kPolyColor},     // COLOR
    {2, L, kPolyInstance},  // SELF
    {5, S, 0},              // TRY
    {4, L, kPolyArray},     // ARRAY
    {5, L, kPolyInstance},  // CLASS
    {3, E, 0},              // RETURN
    {3, 0, 0},              // ARGUMENT
    {3, E, 0},              // THROW
    {6, E, 0},              // PARENTSEND: routine (64), count, list
    {6, E, 0},              // SEND
    {3, 0, 0},              // EXTERN
    {4, E, 0},              // MEMBER
    {6, E, 0},              // SSEND: routine (64) or -atom, count, list
    {4, S, 0},              // REPEAT UNTIL
    {3, 0, 0},              // SMEMBER
    {3, E, 0},              // ACTION
    {3, S, 0},              // PRAGMA
    {3, L, kPolyBool},      // BOOL
    {4, E, 0},              // ASSIGN
    {4, S, 0},              // ASSIGNS
    {5, L, kPolyVector},    // VECTOR
    {3, S, 0},              // GOTO
    {3, S, 0},              // LABEL
    {3, E, kTypeNumber},    // POST++
    {3, E, kTypeNumber},    // POST--
    {4, L, kPolyPointer},   // POINTER
    {3, L, kPolyPointer},   // REFERENCE
    {2, 0, 0},              // PARENT
    {5, L, kPolyPointer},   // MUTEX: machine routine (64), EXTERN atom
    {3, L, kPolyColor},     // COLORINT
}};

// For ABS, kind 0 with size 3, the expression flag and type 6, this gives 0 | 0x800 | 0x6000 |
// 0x3000000 = 0x3006800.
constexpr uint32_t ShapeWord(uint32_t nKind) {
    const CKindShape& s = kShapes[nKind];
    return nKind | s.nFlags | (s.nType << kNodeTypeShift) | (s.nSize << kNodeSizeShift);
}

constexpr std::array<uint32_t, kAstKindCount> MakeWords() {
    std::array<uint32_t, kAstKindCount> words{};
    for (uint32_t i = 0; i < kAstKindCount; ++i) words[i] = ShapeWord(i);
    return words;
}
constexpr std::array<uint32_t, kAstKindCount> kWords = MakeWords();
// The check also ties the table to the enum: a row added or dropped ahead of INT in only one of
// them moves INT off index 35 and stops the build.
static_assert(kWords[kAstInt] == (3u << 24 | kNodeLiteral | kPolyInt << 12 | 35),
              "an INT literal is recognised by its whole node word");

// The longest string the tree keeps; longer texts from the source become kErrorText.
constexpr uint32_t kMaxTreeString = 7998;
constexpr std::string_view kErrorText = "//*error*;";

char** ListBase(const CCompiler& c) { return c.m_stringBuf.As<char*>(); }

// Operand words of a kind that refer to nodes printed as children; lists are expanded.
struct CChildWords {
    uint8_t aWords[5];
    uint8_t nCount;
    uint8_t nListWord;   // 0: none
    uint8_t nCountWord;  // where the list's count is
};

// Tells PrintNode which operand words to follow as node references. Words with plain data, such as
// atoms, string handles or slots, must stay out, since AstChild would take their value for a tree
// index.
CChildWords ChildWords(EAstKind kind) {
    switch (kind) {
        case kAstAbs:
        case kAstNot:
        case kAstBitNot:
        case kAstNeg:
        case kAstStatementExpr:
        case kAstReturn:
        case kAstThrow:
        case kAstMember:
        case kAstPostInc:
        case kAstPostDec:
        case kAstColorInt:
            return {{2}, 1, 0, 0};
        case kAstForNext:
            return {{2, 3, 4, 5, 6}, 5, 0, 0};
        case kAstIf:
            return {{2, 3, 4, 5}, 4, 0, 0};
        case kAstVerify:
            return {{4}, 1, 0, 0};
        case kAstSyscall:
        case kAstCall:
        case kAstParentSend:
        case kAstSSend:
            return {{}, 0, kCallList, kCallCount};
        case kAstArrayElement:
            return {{2, 3, 4, 5, 6}, 5, 0, 0};
        case kAstColor:
        case kAstVector:
        case kAstTry:
            return {{2, 3, 4}, 3, 0, 0};
        case kAstArray:
            return {{}, 0, 3, 2};
        case kAstClass:
            return {{}, 0, 4, 3};
        case kAstSend:
            return {{kSendObject}, 1, kSendList, kSendCount};
        case kAstElseIf:
            return {{2, 3}, 2, 0, 0};
        default:
            // The comparison takes in the two-operand arithmetic, logic and comparison operators
            // because the enum places them before CONS; the one-operand kinds of that range have
            // their own cases above.
            if (kind <= kAstCons || kind == kAstWhile || kind == kAstRepeatUntil ||
                kind == kAstAssign || kind == kAstAssigns)
                return {{2, 3}, 2, 0, 0};
            return {{}, 0, 0, 0};
    }
}

std::string RealText(double d) {
    char szBuf[64];
    auto [pEnd, ec] = std::to_chars(szBuf, szBuf + sizeof szBuf, d);
    std::string strText(szBuf, pEnd);
    // to_chars writes 2.0 as "2", which would read like an INT, so ".0" is added; texts such as
    // "1e+30", "inf" and "nan" already contain one of the searched characters.
    if (strText.find_first_of(".eEn") == std::string::npos) strText += ".0";
    return strText;
}

std::string AtomName(uint32_t nAtom) { return EscapedText(GetAtomText(nAtom)); }

void PrintNode(const CCompiler& c, const CTreeNode* pNode, int nDepth, std::string& strOut);

void PrintList(const CCompiler& c, const CTreeNode* pList, uint32_t nCount, int nDepth,
               std::string& strOut) {
    std::vector<CTreeNode*> items(nCount);
    AstArguments(c, const_cast<CTreeNode*>(pList), nCount, items.data());
    for (CTreeNode* pItem : items) PrintNode(c, pItem, nDepth, strOut);
}

std::string NodeValues(const CCompiler& c, const CTreeNode* p) {
    switch (p->Kind()) {
        case kAstInt:
            return " " + std::to_string(p->Int());
        case kAstReal:
            return " " + RealText(p->Real());
        case kAstBool:
            return p->Int() ? " TRUE" : " FALSE";
        case kAstSymbol:
            return " #" + AtomName(uint32_t(p->Int()));
        case kAstString:
            return " (" + std::to_string(p->m_aWord[3]) + ")" + "'" +
                   EscapedText(StrHandleText(c, p->Int(), p->m_aWord[3])) + "'";
        case kAstVerify: {
            uint32_t nLength = p->m_aWord[3] & ~kCountStatement;
            return " (" + std::to_string(nLength) + ")'" +
                   EscapedText(StrHandleText(c, p->Int(), nLength)) + "' " +
                   AtomName(p->m_aWord[5]);
        }
        case kAstLocal:
            return " " + std::to_string(p->Int()) + " " + EscapedText(c.LocalName(p->m_aWord[2]));
        case kAstGlobal:
        case kAstExtern: {
            uint32_t nSlot = p->m_aWord[2];
            uint32_t nAtom = p->Kind() == kAstGlobal ? GlobalName(nSlot) : ExternName(nSlot);
            return " " + std::to_string(nSlot) + (nAtom ? " " + AtomName(nAtom) : std::string());
        }
        case kAstArgument:
        case kAstSMember:
        case kAstPragma:
            return " " + std::to_string(p->Int());
        case kAstMember:
            return " ." + AtomName(p->m_aWord[3]);
        case kAstGoto:
        case kAstLabel:
        case kAstAction:
        case kAstReference:
            return " " + AtomName(p->m_aWord[2]);
        case kAstSyscall:
            return " " +
                   EscapedText(CompilerSysfuncName(
                       reinterpret_cast<const void*>(uintptr_t(p->Wide(kCallTarget))))) +
                   " " + std::to_string(p->m_aWord[kCallCount] & ~kCountStatement);
        case kAstCall:
        case kAstSSend:
        case kAstParentSend:
            return " " + AtomName(AstCallAtom(p)) + (AstRoutine(p) ? "" : " (late)") + " " +
                   std::to_string(p->m_aWord[kCallCount] & ~kCountStatement);
        case kAstSend:
            return " ." + AtomName(p->m_aWord[kSendMethod]) + " " +
                   std::to_string(p->m_aWord[kSendCount] & ~kCountStatement);
        case kAstArray:
            return " " + std::to_string(p->m_aWord[2]);
        case kAstClass:
            return " " + AtomName(p->m_aWord[2]) + " " + std::to_string(p->m_aWord[3]);
        case kAstPointer:
            return " " + std::to_string(p->m_aWord[2]) +
                   (p->m_aWord[3] ? " " + AtomName(p->m_aWord[3]) : std::string());
        case kAstMutex:
            return " " + AtomName(p->m_aWord[4]);
        default:
            return "";
    }
}

void PrintNode(const CCompiler& c, const CTreeNode* pNode, int nDepth, std::string& strOut) {
    strOut.append(size_t(nDepth) * 2, ' ');
    if (!pNode) {
        strOut += "EMPTY\n";
        return;
    }
    if (pNode->Is(kAstCons)) {
        // A statement list prints its statements in source order, one below the other.
        strOut.resize(strOut.size() - size_t(nDepth) * 2);
        // Word 3 holds the element and word 2 the rest, so a list s1, s2, s3 prints in that order.
        // The depth stays the same because CONS gets no line of its own.
        PrintNode(c, AstChild(c, pNode, 3), nDepth, strOut);
        PrintNode(c, AstChild(c, pNode, 2), nDepth, strOut);
        return;
    }
    strOut += AstKindName(pNode->Word()) + NodeValues(c, pNode) + "\n";
    CChildWords children = ChildWords(pNode->Kind());
    for (uint32_t i = 0; i < children.nCount; ++i) {
        const CTreeNode* pChild = AstChild(c, pNode, children.aWords[i]);
        // An element's unused dimensions and absent optional parts print nothing.
        if (!pChild && (pNode->Kind() == kAstArrayElement || pNode->Kind() == kAstIf ||
                        pNode->Kind() == kAstForNext || pNode->Kind() == kAstTry ||
                        pNode->Kind() == kAstReturn || pNode->Kind() == kAstThrow))
            continue;
        PrintNode(c, pChild, nDepth + 1, strOut);
    }
    if (children.nListWord)
        PrintList(c, AstChild(c, pNode, children.nListWord),
                  pNode->m_aWord[children.nCountWord] & ~kCountStatement, nDepth + 1, strOut);
}

// A new list entry holding the text: its handle.
int32_t NewEntry(CCompiler& c, std::string_view text) {
    c.EnsureBuf(c.m_stringBuf, (size_t(c.m_nStringCount) + 1) * sizeof(char*));
    RoutineString str = AllocRoutineString(text.data(), uint32_t(text.size()));
    // The list takes over ownership of the characters here. The handle is the index plus one, so
    // the first entry is 1 and 0 stays free for the empty string.
    ListBase(c)[c.m_nStringCount++] = str.release();
    return int32_t(c.m_nStringCount);
}

void FreeEntry(char* pChars) {
    if (pChars) RoutineStringFree()(pChars);
}

}  // namespace

uint32_t AstNodeWord(EAstKind kind) { return kind < kAstKindCount ? kWords[kind] : 0; }

CTreeNode* AstNew(CCompiler& c, EAstKind kind) {
    uint32_t nWord = AstNodeWord(kind);
    // Word 0 of the buffer stays unused, so that reference 0 means none.
    if (c.m_nAstUsed == 0) *c.TreeWords(1) = 0;
    uint32_t nSize = nWord >> kNodeSizeShift;
    uint32_t* pWords = c.TreeWords(nSize);
    std::memset(pWords, 0, nSize * sizeof(uint32_t));
    pWords[0] = nWord;
    return reinterpret_cast<CTreeNode*>(pWords);
}

CTreeNode* AstNewInt(CCompiler& c, int32_t nValue) {
    CTreeNode* p = AstNew(c, kAstInt);
    p->SetInt(nValue);
    return p;
}

CTreeNode* AstNewReal(CCompiler& c, double dValue) {
    CTreeNode* p = AstNew(c, kAstReal);
    p->SetReal(dValue);
    return p;
}

CTreeNode* AstNewBool(CCompiler& c, bool bValue) {
    CTreeNode* p = AstNew(c, kAstBool);
    p->SetInt(bValue ? 1 : 0);
    return p;
}

CTreeNode* AstNew1(CCompiler& c, EAstKind kind, CTreeNode* pA) {
    CTreeNode* p = AstNew(c, kind);
    AstSetChild(c, p, 2, pA);
    return p;
}

CTreeNode* AstNew2(CCompiler& c, EAstKind kind, CTreeNode* pA, CTreeNode* pB) {
    CTreeNode* p = AstNew(c, kind);
    AstSetChild(c, p, 2, pA);
    AstSetChild(c, p, 3, pB);
    return p;
}

CTreeNode* AstAt(const CCompiler& c, uint32_t nRef) {
    return nRef ? reinterpret_cast<CTreeNode*>(c.m_astBuf.As<uint32_t>() + nRef) : nullptr;
}

// The subtraction only makes sense for a node inside this compiler's tree buffer. Null maps to 0,
// so an absent operand can be passed to AstSetChild, AstNew1 or AstNew2 as it is.
uint32_t AstRef(const CCompiler& c, const CTreeNode* pNode) {
    return pNode ? uint32_t(pNode->m_aWord - c.m_astBuf.As<uint32_t>()) : 0;
}

CTreeNode* AstChild(const CCompiler& c, const CTreeNode* pNode, uint32_t i) {
    return AstAt(c, pNode->m_aWord[i]);
}

void AstSetChild(const CCompiler& c, CTreeNode* pNode, uint32_t i, const CTreeNode* pChild) {
    pNode->m_aWord[i] = AstRef(c, pChild);
}

// Word 1 is kept, so the node holds on to its source line, while the operands of the new kind are
// zeroed; anything needed from the old ones has to be read beforehand. A REAL turned into an INT
// still occupies 4 words, but its size field says 3. A larger kind would overwrite the words after
// the node.
void AstRewrite(CTreeNode* pNode, EAstKind kind) {
    uint32_t nWord = AstNodeWord(kind);
    uint32_t nSize = nWord >> kNodeSizeShift;
    for (uint32_t i = 2; i < nSize; ++i) pNode->m_aWord[i] = 0;
    pNode->m_aWord[0] = nWord;
}

// The cost does not grow with the list, because m_pLastCons leads straight to its end. After s1
// the head is s1 itself and there is no CONS. After s2 it is CONS(s1, s2), with s2 in word 2. For
// s3 that word is replaced by a new CONS that holds s2 in word 3 and s3 in word 2.
void CStatementList::Append(CCompiler& c, CTreeNode* pStatement) {
    if (!m_pHead) {
        m_pHead = pStatement;
        return;
    }
    if (!m_pLastCons) {
        m_pLastCons = m_pHead = AstNew2(c, kAstCons, pStatement, m_pHead);
        return;
    }
    CTreeNode* pLast = AstChild(c, m_pLastCons, 2);
    CTreeNode* pCons = AstNew2(c, kAstCons, pStatement, pLast);
    AstSetChild(c, m_pLastCons, 2, pCons);
    m_pLastCons = pCons;
}

CTreeNode* AstAppendArgument(CCompiler& c, CTreeNode* pList, CTreeNode* pItem) {
    return pList ? AstNew2(c, kAstCons, pList, pItem) : pItem;
}

// Fills ppItems, which needs room for nCount, from the last item back. For CONS(CONS(a1, a2), a3)
// and count 3, word 3 gives a3, then a2, and what remains at i == 1 is a1. The count must come
// from the caller, since a single item that is itself a CONS looks like a longer list. If the list
// ends early, the places still open become null.
void AstArguments(const CCompiler& c, CTreeNode* pList, uint32_t nCount, CTreeNode** ppItems) {
    for (uint32_t i = nCount; i > 0; --i) {
        if (i == 1 || !pList) {
            ppItems[i - 1] = pList;
            pList = nullptr;
            continue;
        }
        ppItems[i - 1] = AstChild(c, pList, 3);
        pList = AstChild(c, pList, 2);
    }
}

CTreeNode* AstMakeArguments(CCompiler& c, CTreeNode* const* ppItems, uint32_t nCount) {
    CTreeNode* pList = nullptr;
    for (uint32_t i = 0; i < nCount; ++i) pList = AstAppendArgument(c, pList, ppItems[i]);
    return pList;
}

// The target is read as signed: a positive value is the address of a record, a negative one a
// negated atom, and zero neither. An atom 57 is stored as -57 and gives null here.
const Routine* AstRoutine(const CTreeNode* pNode) {
    auto n = int64_t(pNode->Wide(kCallTarget));
    return n > 0 ? reinterpret_cast<const Routine*>(uintptr_t(n)) : nullptr;
}

uint32_t AstCallAtom(const CTreeNode* pNode) {
    auto n = int64_t(pNode->Wide(kCallTarget));
    if (n < 0) return uint32_t(-n);
    const Routine* pRoutine = AstRoutine(pNode);
    return pRoutine ? pRoutine->m_nName : 0;
}

uint32_t AstType(const CCompiler& c, const CTreeNode* pNode) {
    (void)c;
    uint32_t nWord = pNode->Word();
    // A literal's type field counts even when it is zero, which is why the literal flag is tested
    // along with the type bits. Other nodes with a zero field go on to the switch.
    if (nWord & (kNodeTypeMask | kNodeLiteral)) return (nWord & kNodeTypeMask) >> kNodeTypeShift;
    switch (pNode->Kind()) {
        case kAstSyscall:
            // The mask drops the top three bits of the result word; ANY, bit 24, passes through
            // it.
            return CompilerSysfuncFacts(
                       reinterpret_cast<const void*>(uintptr_t(pNode->Wide(kCallTarget))))
                       .m_nResult &
                   0x1FFFFFFF;
        case kAstCall:
        case kAstParentSend:
        case kAstSSend:
            if (const Routine* pRoutine = AstRoutine(pNode))
                return uint32_t(pRoutine->m_nResultType);
            return kTypeAny;
        default:
            return kTypeAny;
    }
}

// ---- string handles ----

int32_t StrHandleMake(CCompiler& c, std::string_view text) {
    if (text.empty()) return 0;
    // The character "A", code 65, becomes -66. The cast to uint8_t keeps codes from 128 up
    // positive, so these handles run from -1 to -256 and never meet 0 or the list entries.
    if (text.size() == 1) return -(int32_t(uint8_t(text[0])) + 1);
    return NewEntry(c, text);
}

int32_t StrHandleFromSource(CCompiler& c, std::string_view text) {
    // A text of 7998 characters is kept and one of 7999 is replaced. The handle then stands for
    // the 10 characters of kErrorText, so the length stored beside it must not be that of the
    // source text.
    return StrHandleMake(c, text.size() > kMaxTreeString ? kErrorText : text);
}

int32_t StrHandleJoin3(CCompiler& c, std::string_view a, std::string_view b, std::string_view d) {
    if (a.size() + b.size() + d.size() > kMaxTreeString) return StrHandleMake(c, kErrorText);
    std::string strText;
    strText.reserve(a.size() + b.size() + d.size());
    strText.append(a).append(b).append(d);
    return StrHandleMake(c, strText);
}

int32_t StrHandleRepeat(CCompiler& c, char ch, uint32_t nCount) {
    return StrHandleMake(c, std::string(nCount, ch));
}

int32_t StrHandleJoin(CCompiler& c, int32_t nLeft, uint32_t nLeftLen, int32_t nRight,
                      uint32_t nRightLen) {
    if (nLeftLen == 0) return nRight;
    if (nRightLen == 0) return nLeft;
    // The joined text is a copy, made before any entry is freed, since the views point into the
    // entries themselves.
    std::string strText(StrHandleText(c, nLeft, nLeftLen));
    strText.append(StrHandleText(c, nRight, nRightLen));
    // A list entry of the left operand is reused first, then one of the right. For two
    // one-character strings, say -98 and -99, there is none and a new entry is made. Two list
    // handles passed in must be different entries, because the one not kept is released.
    int32_t nKeep = nLeft > 0 ? nLeft : nRight;
    if (nKeep <= 0) return NewEntry(c, strText);
    RoutineString str = AllocRoutineString(strText.data(), uint32_t(strText.size()));
    char*& pEntry = ListBase(c)[nKeep - 1];
    FreeEntry(pEntry);
    pEntry = str.release();
    StrHandleRelease(c, nKeep == nLeft ? nRight : nLeft);
    return nKeep;
}

// A released entry in the middle stays as null so that the handles after it keep their numbers;
// only the last one shortens the list. With three entries, releasing 2 leaves the count at 3, and
// releasing 3 then brings it to 2. Zero and negative handles own no entry and are ignored.
void StrHandleRelease(CCompiler& c, int32_t nHandle) {
    if (nHandle <= 0 || uint32_t(nHandle) > c.m_nStringCount) return;
    char*& pEntry = ListBase(c)[nHandle - 1];
    FreeEntry(pEntry);
    pEntry = nullptr;
    if (uint32_t(nHandle) == c.m_nStringCount) --c.m_nStringCount;
}

std::string_view StrHandleText(const CCompiler& c, int32_t nHandle, uint32_t nLength) {
    static const std::array<char, 256> kChars = [] {
        std::array<char, 256> chars{};
        for (int i = 0; i < 256; ++i) chars[size_t(i)] = char(i);
        return chars;
    }();
    if (nHandle == 0) return {};
    // Undoes the encoding of StrHandleMake: -66 gives -(-66 + 1) = 65, the code of "A". nLength is
    // not used for these handles, and the view points into the static table, so it outlives the
    // call.
    if (nHandle < 0) return {&kChars[size_t(-(nHandle + 1)) & 0xFF], 1};
    if (uint32_t(nHandle) > c.m_nStringCount) return {};
    // The length comes from the caller and must be the one kept with the handle; a released entry
    // reads as empty text.
    const char* pChars = ListBase(c)[nHandle - 1];
    return pChars ? std::string_view(pChars, nLength) : std::string_view();
}

char* const* StrHandleList(const CCompiler& c) {
    return c.m_stringBuf.IsSet() ? ListBase(c) : nullptr;
}

std::unique_ptr<RoutineString[]> StrHandleTakeAll(CCompiler& c, uint32_t& nCount) {
    nCount = c.m_stringBuf.IsSet() ? c.m_nStringCount : 0;
    // The array is allocated before any entry moves, so a failed allocation leaves the list whole.
    // Released entries are carried over as null, which keeps entry n at index n - 1.
    auto strings = std::make_unique<RoutineString[]>(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        strings[i].reset(ListBase(c)[i]);
        ListBase(c)[i] = nullptr;
    }
    c.m_nStringCount = 0;
    return strings;
}

void StrHandleFreeAll(CCompiler& c) {
    // Without a buffer there is nothing to index, and only the count is reset. After
    // StrHandleTakeAll the count is 0, so the loop frees nothing the routine now owns.
    if (!c.m_stringBuf.IsSet()) {
        c.m_nStringCount = 0;
        return;
    }
    for (uint32_t i = 0; i < c.m_nStringCount; ++i) {
        FreeEntry(ListBase(c)[i]);
        ListBase(c)[i] = nullptr;
    }
    c.m_nStringCount = 0;
}

CTreeNode* AstNewString(CCompiler& c, std::string_view text) {
    CTreeNode* p = AstNew(c, kAstString);
    p->SetInt(StrHandleMake(c, text));
    // The handle alone does not tell how long an entry is, so the node keeps the length for
    // StrHandleText.
    p->m_aWord[3] = uint32_t(text.size());
    return p;
}

std::string AstTreeText(const CCompiler& c, const CTreeNode* pNode) {
    std::string strOut;
    PrintNode(c, pNode, 0, strOut);
    return strOut;
}
