#pragma once

// The verdict of a script hook's routine at an event site that reads its result, the one rule
// every site follows: NIL lets the program's own action go on, a BOOL decides, and any other
// value is the runtime's type error, after which the action is skipped.
#include "script/runtime/Poly.h"

inline bool HookVerdict(CPoly result) {
    if (result.IsNil()) return true;
    if (result.Tag() == kPolyBool) return result.Word() != 0;
    result.TypeError(kPolyBool | kPolyMaskNil);
    return false;
}
