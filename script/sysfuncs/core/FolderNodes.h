#pragma once

// What the compile-time folders and emitters share: tests of literal nodes and the placing of a
// complete result node in the argument slot.
#include <cstdint>
#include <string_view>

#include "script/compiler/SyntaxTree.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace folder {

inline bool IsInt(const CTreeNode* p) { return p && p->Is(kAstInt); }
inline bool IsReal(const CTreeNode* p) { return p && p->Is(kAstReal); }
inline bool IsNum(const CTreeNode* p) { return IsInt(p) || IsReal(p); }
inline bool IsString(const CTreeNode* p) { return p && p->Is(kAstString); }
inline bool IsSymbol(const CTreeNode* p) { return p && p->Is(kAstSymbol); }
inline double NumOf(const CTreeNode* p) { return IsInt(p) ? double(p->Int()) : p->Real(); }

// Each puts the node into the slot and answers 1, the folder's "done".
inline int Put(CTreeNode*& pSlot, CTreeNode* pNode) {
    pSlot = pNode;
    return 1;
}
inline int PutReal(CCompiler& c, CTreeNode*& pSlot, double d) {
    return Put(pSlot, AstNewReal(c, d));
}
inline int PutInt(CCompiler& c, CTreeNode*& pSlot, int32_t n) {
    return Put(pSlot, AstNewInt(c, n));
}
inline int PutBool(CCompiler& c, CTreeNode*& pSlot, bool b) {
    return Put(pSlot, AstNewBool(c, b));
}
inline int PutString(CCompiler& c, CTreeNode*& pSlot, std::string_view text) {
    return Put(pSlot, AstNewString(c, text));
}

// A SYSCALL node of the record with the argument list given.
inline CTreeNode* SyscallNode(CCompiler& c, const SysfuncRecord* pRecord, CTreeNode* pList,
                              uint32_t nCount) {
    CTreeNode* pCall = AstNew(c, kAstSyscall);
    pCall->SetWide(kCallTarget, uint64_t(reinterpret_cast<uintptr_t>(pRecord)));
    pCall->m_aWord[kCallCount] = nCount;
    AstSetChild(c, pCall, kCallList, pList);
    return pCall;
}

}  // namespace folder
