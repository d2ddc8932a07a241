#pragma once

// The C library's rand as the scripts know it: 0..32767 from the thread's own seed, which srand
// sets. The host's rand has another range, so the program keeps its own.
#include <cstdint>

#include "script/runtime/RuntimeThread.h"

inline int32_t RuntimeRand(RuntimeThread& thread) {
    thread.m_randSeed = thread.m_randSeed * 214013u + 2531011u;
    return int32_t((thread.m_randSeed >> 16) & 0x7FFF);
}

inline constexpr int32_t kRuntimeRandMax = 32767;
