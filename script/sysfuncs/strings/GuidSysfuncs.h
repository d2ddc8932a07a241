#pragma once

#include <cstdint>

#include "script/runtime/Poly.h"

struct RuntimeThread;

// GUID texts for scripts: a new GUID in its brace form, and the 16 bytes of a brace form.
// GUIDStringCreate (): the 38-character brace form of a new random GUID; "" when none can be made.
CPoly SfGUIDStringCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// GUIDString2Bin (sGUID): the identifier's 16 bytes in memory order; "" for another text or type.
CPoly SfGUIDString2Bin(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
