#pragma once

// The names of one compilation: the symbol dictionary from atoms to symbols, and the resolution
// of a plain name into a variable node of the syntax tree.
#include <cstdint>

class CCompiler;
struct CTreeNode;

// Symbol kinds; VarKindName prints them.
enum ESymbolKind : uint32_t {
    kSymLocal = 1,
    kSymArg = 2,
    kSymSMember = 3,  // a member of the class, reached through SELF
    kSymMember = 4,
    kSymLabel = 5,
    kSymGlobal = 6,
    kSymExtern = 7,
};

// A symbol as the dictionary buffer keeps it.
struct CSymbol {
    uint32_t m_nAtom;
    uint32_t m_nKind;
    uint32_t m_nValue;  // LOCAL slot, parameter index, member slot, GLOBAL or EXTERN slot
};

// The local-name and parameter tables keep flags in the top bits of their 16-bit atoms.
inline constexpr uint16_t kNameUsed = 0x8000;      // read (LOCAL), used (parameter)
inline constexpr uint16_t kNameAssigned = 0x4000;  // a LOCAL was assigned

// Enters a symbol; false (nothing entered) when the atom has one already.
bool SymbolEnter(CCompiler& c, uint32_t nAtom, uint32_t nKind, uint32_t nValue);
// The same, reporting "%s '%s' already declared as '%s'" (ends the compilation) on failure.
void SymbolDeclare(CCompiler& c, uint32_t nAtom, uint32_t nKind, uint32_t nValue);
// The symbol of an atom, or null.
const CSymbol* SymbolFind(const CCompiler& c, uint32_t nAtom);

// A LOCAL in the next slot: its slot. The 334th is "Maximum count for LOCALs is: %u" (ends the
// compilation); a name declared already is reported as above.
uint32_t EnterLocal(CCompiler& c, uint32_t nAtom);
void EnterLabel(CCompiler& c, uint32_t nAtom);

// A plain name: its LOCAL, ARGUMENT, SMEMBER, GLOBAL or EXTERN node. An undeclared name in an
// ACTION, FUNCTION or ON method becomes the next LOCAL (after the STRICT report); elsewhere it
// is "Unknown symbol '%s'". Errors give a NIL node.
CTreeNode* ResolveName(CCompiler& c, uint32_t nAtom);
// The index of FOR: the current token's name resolved, or null when it is no name.
CTreeNode* ResolveForIndex(CCompiler& c);
// SELF.name: an SMEMBER node.
CTreeNode* ResolveSelfMember(CCompiler& c, uint32_t nAtom);
