/*
 * Turns points in space into screen coordinates by dividing x and y by a depth quotient. Each form
 * replaces a quotient of zero, or one too near it, with a small positive number before dividing.
 */
#include "geometry/Projection.h"

#include <cmath>

#include "base/math/Numeric.h"

namespace {

constexpr double kMaxScreen = 32767.0;
constexpr double kMinScreen = -32768.0;

}  // namespace

CVector& ProjectPoint(const CVector& p, const CMatrix& m, CVector& out, double d) {
    TransformPoint(out, p, m);
    double q = out.z / d;
    if (q == 0.0) q = 0.001;
    out.x = ToSingle(out.x / q);
    out.y = ToSingle(out.y / q);
    return out;
}

void ProjectPerspective(const CVector& p, double d, CScreenPoint& out) {
    double f = std::fabs(d) >= kVecTolerance ? 1.0 - p.z / d : 1.0;
    if (std::fabs(f) < kVecTolerance) f = kVecTolerance;
    out.x = TruncDouble(p.x / f);
    out.y = TruncDouble(p.y / f);
}

int32_t ProjectToScreen16(const CVector& p, const CMatrix& m, CScreenPoint& out, double d) {
    CVector t;
    TransformPoint(t, p, m);
    if (d == kNoPerspective) {
        out.x = TruncDouble(t.x);
        out.y = TruncDouble(t.y);
        return t.z >= 0 ? 1 : 0;
    }
    double h = t.z / d;
    if (h == 0.0) h = 0.001;
    double x = t.x / h, y = t.y / h;
    if (x > kMaxScreen) {
        out.x = int32_t(kMaxScreen);
        // x is clamped first and y shrinks with it: x = 65534, y = 100 becomes 32767 and 50. The y
        // tests below then see the reduced value.
        y *= kMaxScreen / x;
    } else if (x < kMinScreen) {
        out.x = int32_t(kMinScreen);
        y *= kMinScreen / x;
    } else {
        out.x = TruncDouble(x);
    }
    if (y > kMaxScreen) {
        out.y = int32_t(kMaxScreen);
        // out.x already lies within the limits and the factor is below 1, so this second scaling
        // cannot push it out again.
        out.x = TruncDouble(out.x * (kMaxScreen / y));
    } else if (y < kMinScreen) {
        out.y = int32_t(kMinScreen);
        out.x = TruncDouble(out.x * (kMinScreen / y));
    } else {
        out.y = TruncDouble(y);
    }
    return h >= 0 ? 1 : 0;
}
