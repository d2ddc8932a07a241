#pragma once

#include <cstdint>

// The constant angle tables and the lookups that stand in for sin, cos and acos on the hot
// paths. Entries are sampled half a step above their step value while the lookups round to the
// nearest step, so a looked-up value may lie up to half a step from the exact function.
//
// RadSineTable: a quarter wave in 0.01-radian steps (157 steps make pi/2, 628 a turn).
// DegSineTable: sin of whole degrees 0..90.
// ArcSineTable, ArcCosineTable: asin and acos in steps of 0.01 of the argument, 0..1.
#include "geometry/AngleTables.inc"

// Index steps of the radian table: a quarter, a half, three quarters and a whole turn.
inline constexpr int32_t kQuarterTurn = 157;
inline constexpr int32_t kHalfTurn = 314;
inline constexpr int32_t kThreeQuarterTurn = 471;
inline constexpr int32_t kFullTurn = 628;

// The sine of an angle in radians, the cosine stored; the index is 100 x angle rounded in
// double precision, ties to even.
double RadSinCos(double angle, double* pCos);
// The same lookup with the index rounded from the single-precision product; the quarter
// points 157 and 314 belong to the lower ranges (with the same values).
double FastSinCos(double angle, double* pCos);
// RadSinCos for an index already formed (any int; brought into the turn).
double RadSinCosOfIndex(int32_t i, double* pCos);
// The sine of whole degrees, the cosine stored.
double DegSinCos(int32_t degrees, double* pCos);
// The arc cosine from the index 100 x rounded in single precision; arguments beyond -1..1
// clamp to pi and 0.
double FastACos(double x);
// The arc cosine rule of FastACos for an index already formed.
double ArcCosOfIndex(int32_t i);
