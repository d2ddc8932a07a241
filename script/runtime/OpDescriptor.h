#pragma once

// The operator descriptors: what each operator form accepts and gives, named in the operand
// errors of the operator instructions and read by the compiler's type checks.
#include <cstdint>

struct COpDescriptor {
    uint32_t m_nLeftMask;   // binary forms; 0 accepts any type
    uint32_t m_nRightMask;  // binary forms; the one operand's mask for the one-operand forms
    uint32_t m_nResult;     // the tag of the default result after an operand error (0 NIL)
    const char* m_pszName;
    const char* m_pszHelp;
    bool m_bBinary;
};

// Binary forms first, then the one-operand forms (unary operators and the forms whose right
// operand is a constant in the code), in the order of the one block they lie in.
enum class EOpDesc : uint8_t {
    Eq,
    Ne,
    Ge,
    Le,
    Gt,
    Lt,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    BitAnd,
    BitXor,
    BitOr,
    Shl,
    Shr,
    BoolAnd,
    BoolOr,
    Inc,
    Dec,
    Neg,
    Abs,
    BitNot,
    Not,
    Condition,
    EqBool,
    EqNumber,
    EqString,
    EqSymbol,
    EqPointer,
    GeConst,
    LeConst,
    GtConst,
    LtConst,
    AddConst,
    SubConst,
    MulConst,
    DivConst,
    BitAndConst,
    BitXorConst,
    BitOrConst,
    ShlConst,
    ShrConst,
    BoolAndConst,
    BoolOrConst,
    Member,
    Count
};

const COpDescriptor& OpDesc(EOpDesc desc);
// The one-operand mask: the right mask of one-operand forms.
inline uint32_t OpDescMask(const COpDescriptor& d) { return d.m_nRightMask; }
