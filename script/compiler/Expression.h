#pragma once

// The expression parser: operators by precedence, constant folding, the operand type checks,
// calls of system functions, routines and methods, members, elements and constructors.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "script/compiler/SyntaxTree.h"

class CCompiler;
struct Routine;

// ---- what the compiler reads of system-function records ----
// The records belong to the system-function layer above the compiler; that layer installs the
// hooks. A record is an opaque address to the compiler.
struct CSysfuncFacts {
    const void* m_pNext = nullptr;  // the next overload, rising maximum
    uint32_t m_nMinArgs = 0;
    uint32_t m_nMaxArgs = 0;  // 255: no upper bound
    uint32_t m_nResult = 0;   // result mask with its call-form bits
    bool m_bHandler = false;  // false: the function exists only at compile time
    bool m_bFolder = false;
    const char* m_pszName = "";
    const char* m_pszHelp = "";
};
struct CCompilerSysfuncHooks {
    // The head record registered under an atom of Symbols, or null.
    std::function<const void*(uint32_t nAtom)> m_fnLookup;
    std::function<CSysfuncFacts(const void* pRecord)> m_fnFacts;
    // The signature text of messages about calls.
    std::function<std::string(const void* pRecord)> m_fnSignature;
    // Runs the record's compile-time folder or emitter: non-zero when it put the call's result
    // node into pArgSlot in place of the argument list.
    std::function<int(CCompiler& c, const void* pRecord, CTreeNode*& pArgSlot, uint32_t nArgs)>
        m_fnFold;
    // The system function whose name is made of the same letters, for "may be"; null for none.
    std::function<const char*(std::string_view name)> m_fnSimilarName;
};
CCompilerSysfuncHooks SetCompilerSysfuncHooks(CCompilerSysfuncHooks hooks);
const void* CompilerSysfuncLookup(uint32_t nAtom);
// Zero facts for a null record or without the hooks.
CSysfuncFacts CompilerSysfuncFacts(const void* pRecord);
const char* CompilerSysfuncName(const void* pRecord);
// The signature text of messages about calls ("" without the hooks).
std::string CompilerSysfuncSignature(const void* pRecord);
// The registry's similar system-function name; false without the hooks (the caller then offers
// the name list itself).
bool CompilerSysfuncSimilarName(std::string_view name, const char*& pszFound);

// The routine table's record of a FUNCTION, when it holds one; installed by the routine table.
using CompilerRoutineLookup = std::function<const Routine*(uint32_t nAtom)>;
CompilerRoutineLookup SetCompilerRoutineLookup(CompilerRoutineLookup fnLookup);

// ---- parsing ----
// Each starts at the current token and leaves the first token after what it parsed current.

// One expression (the assignment level).
CTreeNode* ParseExpression(CCompiler& c);
// Expressions separated by commas, as an argument list (newest item on top).
CTreeNode* ParseExpressionList(CCompiler& c, uint32_t& nCount);
// An expression that must be BOOL.
CTreeNode* ParseCondition(CCompiler& c);

// ---- type checks ----
// Each passes for a node of one of its tags or ANY, else reports (level 0).
void CheckBool(CCompiler& c, const CTreeNode* pNode);
void CheckNumber(CCompiler& c, const CTreeNode* pNode);
void CheckInt(CCompiler& c, const CTreeNode* pNode);
void CheckPlus(CCompiler& c, const CTreeNode* pNode);
// The operand types of a comparison (kind kAstGt ... kAstLe) and of "+".
void CheckCompare(CCompiler& c, EAstKind op, const CTreeNode* pLeft, const CTreeNode* pRight);
void CheckPlusCombination(CCompiler& c, const CTreeNode* pLeft, const CTreeNode* pRight);
// " INT", " NUM/STRING": the text messages give a type mask (" NIL" for NIL).
std::string TypeText(uint32_t nType);

// ---- methods ----
// The routine of a method of the class or its ancestors; null when none is compiled.
const Routine* ClassMethodLookup(uint32_t nClass, uint32_t nMethod);
