#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The vector system functions: components read and changed in place (VGetX ... VAddZ, VPut)
// and the three-dimensional arithmetic of the world (VNorm ... VDistPlane). All are VM
// primitives. A function that yields a vector heads a chain: without the optional last argument
// vecRes it makes a new vector, with it the result goes into vecRes's block and vecRes is
// returned; the sources are read completely first, so vecRes may be one of them.
std::span<SysfuncRecord> VectorSysfuncTable();
