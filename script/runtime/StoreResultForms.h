#pragma once

// The binary operators that have a form storing their result straight to a frame slot, with
// that form and its Pad form (the compiler writes them; the tests check them against the
// operator and the store).
#include "script/runtime/Instructions.h"

struct CStoreResultForm {
    EOp m_op;
    EOp m_fused;     // over the operator and OpPopLoc1...16
    EOp m_fusedPad;  // over the operator and OpPopLoc [off]
    // With a REAL constant pushed on the right, over the push too: three cells, four, five.
    EOp m_real = EOp::Count, m_realPad = EOp::Count, m_realPad2 = EOp::Count;
};

inline constexpr CStoreResultForm kStoreResultForms[] = {
    {EOp::OpAdd, EOp::OpAddToLoc, EOp::OpAddToLocPad, EOp::OpAddToLocR, EOp::OpAddToLocRPad,
     EOp::OpAddToLocRPad2},
    {EOp::OpSub, EOp::OpSubToLoc, EOp::OpSubToLocPad, EOp::OpSubToLocR, EOp::OpSubToLocRPad,
     EOp::OpSubToLocRPad2},
    {EOp::OpMul, EOp::OpMulToLoc, EOp::OpMulToLocPad, EOp::OpMulToLocR, EOp::OpMulToLocRPad,
     EOp::OpMulToLocRPad2},
    {EOp::OpDiv, EOp::OpDivToLoc, EOp::OpDivToLocPad},
};
