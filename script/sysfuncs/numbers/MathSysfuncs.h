#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The numeric system functions: squares and roots, trigonometry in radians and whole degrees,
// inverse functions, logarithms, rounding and signs, angles brought into one turn, the fields of
// a REAL, the greatest common divisor and the great-circle angle between two places. All are VM
// primitives.
std::span<SysfuncRecord> MathSysfuncTable();
