#pragma once

#include <cstdint>
#include <span>

#include "geometry/Geometry2D.h"

// Numeric routines of the generators: a quadratic solver, a bracketed Newton iteration, pixel
// counts of lines and the interpolation of one segment into another. The greatest common
// divisor is base's BinaryGcd.

using RealFunction = double (*)(double);

// The real roots of a x² + b x + c: q/a (when a is not 0), then c/q (when q is not 0), with
// q = -(b + sign(b) sqrt(d)) / 2; answers how many were written. Without real roots both
// outputs become 0.
int32_t SolveQuadratic(double a, double b, double c, double out[2]);
// The secant of f through a and b crossed with zero; the midpoint when f(a) = f(b).
double RegulaFalsiStep(RealFunction f, double a, double b);
// One Newton step; x - 1 where the derivative is 0.
double NewtonStep(RealFunction f, RealFunction df, double x);
// A root of f in [lo, hi] to within the tolerance of f(x), by Newton steps that fall back to
// regula falsi when they leave the bracket. After this many steps the current x is answered
// (a function without a root in the bracket would go on for ever).
inline constexpr int kSafeNewtonSteps = 100;
double SafeNewtonSolve(double lo, double hi, double tolerance, RealFunction f, RealFunction df);

// max(|x1 - x2|, |y1 - y2|) + 1: the pixels of a line between the two points.
int32_t ChebyshevLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// n - 1 segments between segment A and segment B, written to the first n - 1 entries of
// outStart and outEnd (as far as they reach): straight steps when the lines of A and B do not
// cross near them (within four lengths beyond each end), else turning about the crossing.
void InterpolateSegments(const CGridPoint& aStart, const CGridPoint& aEnd, const CGridPoint& bStart,
                         const CGridPoint& bEnd, int32_t n, std::span<CGridPoint> outStart,
                         std::span<CGridPoint> outEnd);
