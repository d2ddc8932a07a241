#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text scrambler: a keystream seeded by the data's length, combined with a cyclic key text by
// exclusive or. Scrambling twice with the same key and length gives the bytes back. Stored script
// sources, visit passwords, peer texts and cache contents pass through it, so the built-in key
// and the step addend must be the same in every copy of the program that exchanges them.
//
// Settings (product root, read once by ScramblerInit): Settings\ScramblerKey, binary, the key as
// stored (each byte negated, see BuildScramblerKey); Settings\ScramblerStepAddend, a DWORD of
// which the low 8 bits count. Both default to the values the program was built with.

// Scrambles (or unscrambles) nLen bytes in place and answers the final state byte. The key ends
// at its first NUL and repeats; an empty or null key adds nothing but the keystream.
uint8_t ScrambleBytes(void* pBuf, size_t nLen, const char* pszKey);
// The same from pSrc into pDest, which may be the same buffer.
void ScrambleBytesTo(void* pDest, const void* pSrc, size_t nLen, const char* pszKey);

// Turns the stored text into the key in place: every byte b becomes 256 - b (a NUL stays NUL).
void BuildScramblerKey(std::string& strText);

// The built-in key, NUL-terminated; valid until the next ScramblerInit. Before ScramblerInit it
// is the key the program was built with.
const char* ScramblerKeyText();
uint8_t ScramblerStepAddend();

// Reads the key and the step addend from the settings (their defaults when missing or empty).
void ScramblerInit();
