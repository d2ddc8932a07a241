#pragma once

#include <cstdint>

#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

// The thread's value heap. Each block starts 8-aligned with a u32 size word (the whole block,
// header included) and the i32 kind header; values address the data after them. So far the heap
// grows until its reserve is used up; the collector comes with the machine.

inline constexpr int32_t kBlockString = 0;
// The first commit of a heap space, and the step of later ones.
inline constexpr size_t kHeapFirstCommit = 0x20000;
inline constexpr size_t kHeapCommitStep = 0x4000;

// The bytes a string of n characters takes: header words, the characters, a NUL, filler to 8.
constexpr uint32_t StringBlockSize(uint32_t n) { return kBlockHeaderSize + 8 * (n / 8 + 1); }

// A new heap string of n characters (header 0, NUL at n, characters not set); 0 gives the
// static empty string. A negative n is refused as fatal.
char* DynAllocString(RuntimeThread& thread, int32_t n);
// The text copied into a new string of the calling thread's heap; "" gives the static empty
// string.
CStringSpan TextToSpan(const char* pszText);

// The heap could not give what was asked: a trace entry with the heap's state, then the report
// and the exception that end the script thread, or, on the main thread, the program.
// Codes: 0 beyond the reserve, 1 commit, 3 reserve, 4 first commit.
[[noreturn]] void OutOfDynamicMemory(RuntimeThread& thread, uint32_t nCode, uintptr_t nInfo1,
                                     uintptr_t nInfo2);
