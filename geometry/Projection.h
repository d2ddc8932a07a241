#pragma once

#include <cstdint>

#include "base/math/Vector.h"
#include "geometry/Matrix.h"

// Perspective projections of the renderer. Conversions to int truncate towards zero through
// TruncDouble, so NaN and quotients beyond the int range give -2147483648, never undefined
// behaviour.

struct CScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// The eye distance that means no perspective: the largest finite double.
inline constexpr double kNoPerspective = 1.7976931348623157e308;

// out = M·p, then x and y divided by out.z / d (0.001 when that is exactly 0); out.z keeps the
// transformed depth. out may be p.
CVector& ProjectPoint(const CVector& p, const CMatrix& m, CVector& out, double d);
// (x, y) / (1 - z/d), the divisor 1 for |d| below the tolerance and 0.001 when it would be
// nearer 0.
void ProjectPerspective(const CVector& p, double d, CScreenPoint& out);
// M·p projected at eye distance d into 16-bit screen coordinates: a coordinate beyond
// -32768..32767 is clamped and the other scaled by the same factor, so the direction from the
// centre is kept. 1 when the point lies in front (the depth quotient, or for kNoPerspective the
// depth itself, is not negative), else 0.
int32_t ProjectToScreen16(const CVector& p, const CMatrix& m, CScreenPoint& out, double d);
