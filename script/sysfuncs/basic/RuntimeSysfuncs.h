#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "script/sysfuncs/core/Sysfunc.h"

// The small functions of the runtime's core that every script uses. All are VM primitives.

// Type tests and conversions, emptiness and empty values, class and pointer introspection.
std::span<SysfuncRecord> TypeSysfuncTable();
// Factorial, rounding, interpolation, the three random generators and the light text cipher.
std::span<SysfuncRecord> NumberSysfuncTable();
// Sleeping and the program's clock, tones and beeps, the key state, the data paths and
// directories, and the functions that are disabled.
std::span<SysfuncRecord> HostSysfuncTable();
// The root of the installation drive, "E:\" for drive index 4: one of 26 static texts, so no
// text given out ever changes. A primitive of the actor table.
CPoly SfPathNameCD(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

namespace sysfuncs {
// An argument shown as INT: an INT as it is, a REAL rounded to nearest, ties to even.
int32_t RoundedIntArg(const CPoly& v);
}  // namespace sysfuncs

// TinyCrypt's keystream addend: Settings\TinyCryptAddend (product root, DWORD; the low 8 bits
// count), read once by TinyCryptInit. Every copy must share it to read another's texts, so the
// default is the value the program was built with; until the init that value serves.
inline constexpr uint32_t kTinyCryptDefaultAddend = 0x6B;
void TinyCryptInit();
uint8_t TinyCryptAddend();
// The cipher over bytes: symmetric, so applying it twice with one password gives the text back.
// An empty password or text leaves the text as it is.
void TinyCryptBytes(std::string_view password, const char* pText, char* pOut, uint32_t nLength);

// What a registry function of the scripts does with a path it refuses: reports "Attempt to
// access registry path '%s'" (at most 512 characters) as a run-time error and answers 5, the
// platform's access-denied code.
uint32_t RegistryPathError(const char* pszPath);
