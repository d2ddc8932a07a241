#pragma once

#include <cstdint>

// Shade table A darkens program-palette colours: row b (0..30) gives, for each palette index,
// the index nearest to that colour at brightness b; row 31 is the identity (full brightness).
inline constexpr int kShadeRows = 32;
inline constexpr int kShadeRowBytes = 256;

// Makes shade table A available at start-up, before anything is drawn; again after
// FreeShadeTables. Its 8000 palette searches run at its first use, not in a start-up that
// draws nothing.
void BuildShadeTables();
// Releases shade table A at exit.
void FreeShadeTables();
// The table's first byte (row b starts at 256 × b); null outside BuildShadeTables..FreeShadeTables.
// Any thread.
const uint8_t* ShadeTableA();

// The screen-door masks of opacities 1..99: mask t is entry t - 1, word r serves memory rows
// r mod 32, and the pixel at byte offset A takes bit 31 - ((A / 2) mod 32); a set bit draws.
// Opacity 0 or below draws nothing and 100 or more is opaque; callers decide that first.
inline constexpr int kOpacityMasks = 99;
extern const uint32_t OpacityPatterns[kOpacityMasks][32];
