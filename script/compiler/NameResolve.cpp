// The symbol dictionary and the resolution of names.
#include "script/compiler/NameResolve.h"

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"

namespace {

// Keeps one dictionary from atoms to symbols and turns names into tree nodes that carry the
// symbol's value in word 2. SymbolEnter writes a record and maps its atom to it; lookups by atom
// go through SymbolFind. ResolveName picks the node by the symbol's kind and, in routine bodies,
// enters an unknown name as a new LOCAL, so resolving can itself change the dictionary. A
// declaration therefore has to be entered before the names that refer to it are resolved.
CTreeNode* NodeWithValue(CCompiler& c, EAstKind kind, uint32_t nValue) {
    CTreeNode* p = AstNew(c, kind);
    p->m_aWord[2] = nValue;
    return p;
}

// STRICT: the report of an undeclared name, naming the first symbol made of its letters.
void ReportUndeclared(CCompiler& c, uint32_t nAtom) {
    const char* pszName = GetAtomText(nAtom);
    CNameSuggestion suggestion(pszName);
    const CSymbol* pMatch = nullptr;
    // The walk starts with nPos at -1 and stops once Next has set it to 0 or a match is found. For
    // a label, continue jumps to that same test, so skipping one still moves on.
    if (c.m_symbolMap.Used()) {
        int32_t nPos = -1;
        uint32_t nIndex = 0;
        do {
            auto* pSymbol = static_cast<const CSymbol*>(c.m_symbolMap.Next(nPos, nIndex));
            if (pSymbol->m_nKind == kSymLabel) continue;
            if (!suggestion.Offer(GetAtomText(pSymbol->m_nAtom))) pMatch = pSymbol;
        } while (nPos != 0 && !pMatch);
    }
    if (pMatch)
        c.Message(kMsgError, "LOCAL '%s' not declared, may be %s '%s'", pszName,
                  VarKindName(pMatch->m_nKind), suggestion.Name().c_str());
    else
        c.Message(kMsgError, "LOCAL '%s' not declared", pszName);
}

}  // namespace

bool SymbolEnter(CCompiler& c, uint32_t nAtom, uint32_t nKind, uint32_t nValue) {
    if (SymbolFind(c, nAtom)) return false;
    // Room is asked for before the slot's address is taken: with 10 symbols present, 11 records of
    // 12 bytes, 132 in all.
    c.EnsureBuf(c.m_dictBuf, (size_t(c.m_nSymbolCount) + 1) * sizeof(CSymbol));
    CSymbol* pSymbol = c.m_dictBuf.As<CSymbol>() + c.m_nSymbolCount;
    *pSymbol = {nAtom, nKind, nValue};
    // The count rises only after the map has taken the entry; otherwise the next symbol overwrites
    // this slot.
    if (!c.m_symbolMap.Set(nAtom, pSymbol)) return false;
    ++c.m_nSymbolCount;
    return true;
}

void SymbolDeclare(CCompiler& c, uint32_t nAtom, uint32_t nKind, uint32_t nValue) {
    if (SymbolEnter(c, nAtom, nKind, nValue)) return;
    // Null here means that the map refused the entry although the atom had no symbol.
    const CSymbol* pOld = SymbolFind(c, nAtom);
    c.ReportAlreadyDeclared(VarKindName(nKind), nAtom,
                            pOld ? VarKindName(pOld->m_nKind) : VarKindName(0));
}

const CSymbol* SymbolFind(const CCompiler& c, uint32_t nAtom) {
    return static_cast<const CSymbol*>(c.m_symbolMap.Get(nAtom));
}

uint32_t EnterLocal(CCompiler& c, uint32_t nAtom) {
    if (c.m_nLocalCount >= kMaxLocals)
        c.Message(kMsgFatal, "Maximum count for LOCALs is: %u", kMaxLocals);
    uint32_t nSlot = c.m_nLocalCount;
    SymbolDeclare(c, nAtom, kSymLocal, nSlot);
    // The top two bits must stay clear for kNameUsed and kNameAssigned, so an atom has to be below
    // 0x4000: 0x0123 marked as read becomes 0x8123.
    c.m_pScratch->m_aLocals[nSlot] = uint16_t(nAtom);
    ++c.m_nLocalCount;
    return nSlot;
}

void EnterLabel(CCompiler& c, uint32_t nAtom) { SymbolDeclare(c, nAtom, kSymLabel, 0); }

CTreeNode* ResolveName(CCompiler& c, uint32_t nAtom) {
    if (const CSymbol* pSymbol = SymbolFind(c, nAtom)) {
        switch (pSymbol->m_nKind) {
            case kSymLocal:
                return NodeWithValue(c, kAstLocal, pSymbol->m_nValue);
            case kSymArg:
                if (pSymbol->m_nValue < kMaxArgs)
                    c.m_pScratch->m_aArgs[pSymbol->m_nValue] |= kNameUsed;
                // In an ON method the arguments are numbered one higher: parameter 0 becomes
                // argument 1, while its used flag stays at index 0 of m_aArgs.
                return NodeWithValue(c, kAstArgument,
                                     pSymbol->m_nValue + (c.m_nKind == kSourceOn ? 1 : 0));
            case kSymSMember:
                c.m_nObjectContext = 1;
                return NodeWithValue(c, kAstSMember, pSymbol->m_nValue);
            case kSymGlobal:
                return NodeWithValue(c, kAstGlobal, pSymbol->m_nValue);
            case kSymExtern:
                return NodeWithValue(c, kAstExtern, pSymbol->m_nValue);
            // Labels and kSymMember symbols end here, as neither can stand as a plain variable.
            default:
                c.Message(kMsgError, "Naming conflict: '%s' already declared as %s",
                          GetAtomText(nAtom), VarKindName(pSymbol->m_nKind));
                return AstNew(c, kAstNil);
        }
    }
    if (c.m_nKind != kSourceAction && c.m_nKind != kSourceFunction && c.m_nKind != kSourceOn) {
        c.Message(kMsgError, "Unknown symbol '%s'", GetAtomText(nAtom));
        return AstNew(c, kAstNil);
    }
    // The report comes before EnterLocal, so the name cannot be suggested for itself. It is
    // entered all the same, and its next use resolves without another report.
    if (c.m_aOptions[kOptStrict]) ReportUndeclared(c, nAtom);
    return NodeWithValue(c, kAstLocal, EnterLocal(c, nAtom));
}

CTreeNode* ResolveForIndex(CCompiler& c) {
    // Null tells the caller that no name stood here, without a message; a name that fails to
    // resolve gives a NIL node instead.
    if (c.m_nToken != kTokName) return nullptr;
    return ResolveName(c, uint32_t(c.m_nTokenValue));
}

// Unlike ResolveName, this never enters a LOCAL. An atom has one symbol at most, so a name held by
// another kind is a conflict.
CTreeNode* ResolveSelfMember(CCompiler& c, uint32_t nAtom) {
    const CSymbol* pSymbol = SymbolFind(c, nAtom);
    if (!pSymbol) {
        c.Message(kMsgError, "Unknown symbol '%s'", GetAtomText(nAtom));
        return AstNew(c, kAstNil);
    }
    if (pSymbol->m_nKind != kSymSMember) {
        c.Message(kMsgError, "Naming conflict: '%s' already declared as %s", GetAtomText(nAtom),
                  VarKindName(pSymbol->m_nKind));
        return AstNew(c, kAstNil);
    }
    c.m_nObjectContext = 1;
    return NodeWithValue(c, kAstSMember, pSymbol->m_nValue);
}
