#pragma once

// The binary operators that have a form storing their result straight to a frame slot, with
// that form and its Pad form (the compiler writes them; the tests check them against the
// operator and the store).
#include "script/runtime/Instructions.h"

struct CStoreResultForm {
    EOp m_op;
    EOp m_fused;     // over the operator and OpPopLoc1...16
    EOp m_fusedPad;  // over the operator and OpPopLoc [off]
};

inline constexpr CStoreResultForm kStoreResultForms[] = {
    {EOp::OpAdd, EOp::OpAddToLoc, EOp::OpAddToLocPad},
    {EOp::OpSub, EOp::OpSubToLoc, EOp::OpSubToLocPad},
    {EOp::OpMul, EOp::OpMulToLoc, EOp::OpMulToLocPad},
    {EOp::OpDiv, EOp::OpDivToLoc, EOp::OpDivToLocPad},
};
