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
// The records are the registry's (script/sysfuncs/core/Sysfunc.h); the parser and the code
// generator hold them as opaque addresses in the tree.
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
// The head record registered under an atom of Symbols, or null.
const void* CompilerSysfuncLookup(uint32_t nAtom);
// Zero facts for a null record.
CSysfuncFacts CompilerSysfuncFacts(const void* pRecord);
const char* CompilerSysfuncName(const void* pRecord);
// The signature text of messages about calls ("" for a null record).
std::string CompilerSysfuncSignature(const void* pRecord);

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
