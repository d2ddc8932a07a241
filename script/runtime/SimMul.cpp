/*
 * Gives the constant multiplications their REAL product for a numeric operand and the operand
 * error for anything else.
 */
#include "script/runtime/SimMul.h"

#include "script/runtime/OpDescriptor.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"

namespace sim {

CPoly MulByConstSlow(RuntimeThread& thread, const CPoly& value, double factor) {
    if (ArithIsNumber(value)) return CPoly::Real(ArithNumber(value) * factor);
    return UnaryOpErrorExit(thread, EOpDesc::MulConst, value);
}

}  // namespace sim
