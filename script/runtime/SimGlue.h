#pragma once

// What the trace glue instructions need of the classes above the machine, and the machine
// primitive PSZLen.
#include <cstdint>

#include "script/runtime/Poly.h"

struct RuntimeThread;

// The atom of an INSTANCE's class name, the scope the assignment trace names for a member; 0
// for any other value or while no class table answers.
uint32_t TraceClassAtom(const CPoly& instance);

// PSZLen(s): the number of characters of s before its first NUL, found by scanning the
// characters, not from the length. Any other argument is the argument error.
CPoly PSZLen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// The record's result type: an INT from a machine primitive.
inline constexpr uint32_t kPSZLenResult = 0x40000002;
