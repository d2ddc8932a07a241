#pragma once

// The syntax tree: a flat run of 32-bit words in the compiler's tree buffer. A node is a short
// run of words whose first word (the node word) holds its kind, size, flags and static type;
// word 1 is a source line; the operands follow. A reference to a node is the index of its node
// word in the buffer (0: none), so references survive the buffer's growth. Words that hold the
// address of a record (a system-function record, a routine, a machine routine) are 64 bits
// wide: two words, low word first, which makes SYSCALL, CALL, PARENTSEND, SSEND and MUTEX one
// word longer than their 32-bit forms.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "script/compiler/Routine.h"

class CCompiler;

enum EAstKind : uint32_t {
    kAstAbs,
    kAstNot,
    kAstBitNot,
    kAstNeg,
    kAstAnd,
    kAstOr,
    kAstBitAnd,
    kAstBitXor,
    kAstBitOr,
    kAstAdd,
    kAstSub,
    kAstMul,
    kAstDiv,
    kAstPow,
    kAstMod,
    kAstShl,
    kAstShr,
    kAstGt,
    kAstLt,
    kAstEq,
    kAstGe,
    kAstNe,
    kAstLe,
    kAstCons,
    kAstStatementExpr,
    kAstWhile,
    kAstForNext,
    kAstSwitch,
    kAstIf,
    kAstElseIf,
    kAstExit,
    kAstLoop,
    kAstVerify,
    kAstSyscall,
    kAstCall,
    kAstInt,
    kAstLocal,
    kAstGlobal,
    kAstSymbol,
    kAstString,
    kAstReal,
    kAstNil,
    kAstArrayElement,
    kAstColor,
    kAstSelf,
    kAstTry,
    kAstArray,
    kAstClass,
    kAstReturn,
    kAstArgument,
    kAstThrow,
    kAstParentSend,
    kAstSend,
    kAstExtern,
    kAstMember,
    kAstSSend,
    kAstRepeatUntil,
    kAstSMember,
    kAstAction,
    kAstPragma,
    kAstBool,
    kAstAssign,
    kAstAssigns,
    kAstVector,
    kAstGoto,
    kAstLabel,
    kAstPostInc,
    kAstPostDec,
    kAstPointer,
    kAstReference,
    kAstParent,
    kAstMutex,
    kAstColorInt,
    kAstKindCount
};

// Fields of the node word.
inline constexpr uint32_t kNodeKindMask = 0x3FF;
inline constexpr uint32_t kNodeStatement = 1u << 10;
inline constexpr uint32_t kNodeExpression = 1u << 11;
inline constexpr uint32_t kNodeTypeShift = 12;
inline constexpr uint32_t kNodeTypeMask = 0x7FFu << kNodeTypeShift;
inline constexpr uint32_t kNodeLiteral = 1u << 23;
inline constexpr uint32_t kNodeSizeShift = 24;

// Static types are masks of value tags; ANY stands apart from them.
inline constexpr uint32_t kTypeAny = 0x01000000;
inline constexpr uint32_t kTypeNumber = 0x6;

// The node word every producer writes for a kind (SWITCH: 0, it is never made).
uint32_t AstNodeWord(EAstKind kind);

// Operand positions of the kinds whose operands do not simply follow word 1.
inline constexpr uint32_t kCallTarget = 2;  // 64 bits: record, or the negated atom (CALL, SSEND)
inline constexpr uint32_t kCallCount = 4;   // argument count word; bit 31: a statement
inline constexpr uint32_t kCallList = 5;
inline constexpr uint32_t kSendObject = 2;  // SEND
inline constexpr uint32_t kSendCount = 3;
inline constexpr uint32_t kSendList = 4;
inline constexpr uint32_t kSendMethod = 5;
inline constexpr uint32_t kCountStatement = 0x80000000;

// One node; only the first Size() words are its own.
struct CTreeNode {
    uint32_t m_aWord[7];

    uint32_t Word() const { return m_aWord[0]; }
    EAstKind Kind() const { return EAstKind(m_aWord[0] & kNodeKindMask); }
    uint32_t Size() const { return m_aWord[0] >> kNodeSizeShift; }
    bool IsLiteral() const { return (m_aWord[0] & kNodeLiteral) != 0; }
    bool Is(EAstKind kind) const { return m_aWord[0] == AstNodeWord(kind); }
    uint32_t Line() const { return m_aWord[1]; }
    void SetLine(uint32_t nLine) { m_aWord[1] = nLine; }

    int32_t Int(uint32_t i = 2) const { return int32_t(m_aWord[i]); }
    void SetInt(int32_t n, uint32_t i = 2) { m_aWord[i] = uint32_t(n); }
    uint64_t Wide(uint32_t i) const {
        return uint64_t(m_aWord[i]) | uint64_t(m_aWord[i + 1]) << 32;
    }
    void SetWide(uint32_t i, uint64_t n) {
        m_aWord[i] = uint32_t(n);
        m_aWord[i + 1] = uint32_t(n >> 32);
    }
    // The double of a REAL node, low word first.
    double Real() const {
        double d;
        uint64_t n = Wide(2);
        std::memcpy(&d, &n, sizeof d);
        return d;
    }
    void SetReal(double d) {
        uint64_t n;
        std::memcpy(&n, &d, sizeof n);
        SetWide(2, n);
    }
};

// ---- nodes ----

// A node of the kind with word 1 zero and every operand zero; ends the compilation when the
// tree buffer is full ("OUT OF MEMORY for ASTBuf").
CTreeNode* AstNew(CCompiler& c, EAstKind kind);
CTreeNode* AstNewInt(CCompiler& c, int32_t nValue);
CTreeNode* AstNewReal(CCompiler& c, double dValue);
CTreeNode* AstNewBool(CCompiler& c, bool bValue);
// One or two operands that are nodes.
CTreeNode* AstNew1(CCompiler& c, EAstKind kind, CTreeNode* pA);
CTreeNode* AstNew2(CCompiler& c, EAstKind kind, CTreeNode* pA, CTreeNode* pB);

// References: the node of a reference (null for 0) and back.
CTreeNode* AstAt(const CCompiler& c, uint32_t nRef);
uint32_t AstRef(const CCompiler& c, const CTreeNode* pNode);
// Operand word i as a node reference.
CTreeNode* AstChild(const CCompiler& c, const CTreeNode* pNode, uint32_t i);
void AstSetChild(const CCompiler& c, CTreeNode* pNode, uint32_t i, const CTreeNode* pChild);
// Turns a node in place into another kind of at most the same size (folding).
void AstRewrite(CTreeNode* pNode, EAstKind kind);

// A statement list in source order: CONS(s1, CONS(s2, ... CONS(sn-1, sn))) with the element in
// word 3 and the rest in word 2; one statement is the list itself, none is null.
struct CStatementList {
    CTreeNode* m_pHead = nullptr;
    CTreeNode* m_pLastCons = nullptr;
    void Append(CCompiler& c, CTreeNode* pStatement);
};
// An argument list grows with the newest item on top: CONS(CONS(a1, a2), a3); one item is the
// list itself, none is null.
CTreeNode* AstAppendArgument(CCompiler& c, CTreeNode* pList, CTreeNode* pItem);
// The items of an argument list of nCount items, first to last.
void AstArguments(const CCompiler& c, CTreeNode* pList, uint32_t nCount, CTreeNode** ppItems);
// The list of the items given, first to last.
CTreeNode* AstMakeArguments(CCompiler& c, CTreeNode* const* ppItems, uint32_t nCount);

// The static type: the literal/type field, else a call's result type, else ANY.
uint32_t AstType(const CCompiler& c, const CTreeNode* pNode);

// The routine record of a CALL, SSEND or PARENTSEND (null while only the atom is known), and the
// atom a CALL or SSEND names when it has no record.
const Routine* AstRoutine(const CTreeNode* pNode);
uint32_t AstCallAtom(const CTreeNode* pNode);

// ---- string handles ----
// 0: the empty string; -(c + 1): the one-character string of code c; n > 0: entry n of the
// compilation's string list, a static read-only string.

// A handle for the text (longer texts enter the list).
int32_t StrHandleMake(CCompiler& c, std::string_view text);
// The same for source text: beyond 7998 characters the text "//*error*;".
int32_t StrHandleFromSource(CCompiler& c, std::string_view text);
// The three texts joined, with the same limit.
int32_t StrHandleJoin3(CCompiler& c, std::string_view a, std::string_view b, std::string_view d);
// n copies of one character.
int32_t StrHandleRepeat(CCompiler& c, char ch, uint32_t nCount);
// The two strings joined into the left's entry (else the right's); the other entry is released.
int32_t StrHandleJoin(CCompiler& c, int32_t nLeft, uint32_t nLeftLen, int32_t nRight,
                      uint32_t nRightLen);
void StrHandleRelease(CCompiler& c, int32_t nHandle);
// The characters of a handle (length from its node).
std::string_view StrHandleText(const CCompiler& c, int32_t nHandle, uint32_t nLength);
// The entries of the list (for the routine and the tests): entry i at index i - 1, null once
// released.
char* const* StrHandleList(const CCompiler& c);
// Hands every entry to a routine (entry n at index n - 1, null where released); the list is
// empty afterwards.
std::unique_ptr<RoutineString[]> StrHandleTakeAll(CCompiler& c, uint32_t& nCount);
// Frees every entry still held (the compiler's end).
void StrHandleFreeAll(CCompiler& c);

// A STRING node of a text.
CTreeNode* AstNewString(CCompiler& c, std::string_view text);

// ---- printing ----
// The tree below a node as indented lines, one node a line: its printed name and its values.
// Texts are escaped (\n, \\, \xHH ...), so the lines are printable ASCII.
std::string AstTreeText(const CCompiler& c, const CTreeNode* pNode);
