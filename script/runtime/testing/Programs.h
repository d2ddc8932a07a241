#pragma once

// Programs that the machine's tests and benchmarks both run.
#include <cstdint>
#include <memory>

#include "script/runtime/testing/Assembler.h"

namespace testasm {

// fib(n): n below 2 is its own result, else fib(n - 1) + fib(n - 2); nName is its own name.
std::unique_ptr<CTestRoutine> AssembleFib(uint32_t nName);
// loop(n): sums 0 .. n - 1 in local 2, eleven instructions a round.
std::unique_ptr<CTestRoutine> AssembleCountLoop(uint32_t nName);

}  // namespace testasm
