/*
 * Solves quadratics and bracketed roots, counts the pixels of a line and fills in the steps
 * between two segments. The solver SafeNewtonSolve builds on the single Newton and regula falsi
 * steps. InterpolateSegments works in 64-bit integers until it knows whether the segments cross,
 * then in doubles, and rounds only the finished points.
 */
#include "geometry/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/math/Numeric.h"

namespace {

using std::numbers::pi;

struct CPointD {
    double x, y;
};

// The arguments of atan2 are swapped, so the angle runs from the second axis towards the first, in
// 0 to 2 pi. A point is therefore rebuilt with the sine for x and the cosine for z.
double AngleOf(double dx, double dy) {
    double a = std::atan2(dx, dy);
    return a < 0 ? a + 2 * pi : a;
}

CGridPoint Rounded(double x, double y) { return {RoundToInt(x), RoundToInt(y)}; }

}  // namespace

int32_t SolveQuadratic(double a, double b, double c, double out[2]) {
    double d = b * b - 4 * a * c;
    if (d < 0) {
        out[0] = out[1] = 0;
        return 0;
    }
    // Giving the root the sign of b avoids subtracting nearly equal numbers. For x² - 3x + 2, d =
    // 1 and q = 2, so the roots are 2 / 1 = 2 and 2 / 2 = 1. With a = 0 only c / q is written, and
    // a double root is written twice.
    double q = -0.5 * (b + (b < 0 ? -1.0 : 1.0) * std::sqrt(d));
    int32_t n = 0;
    if (a != 0) out[n++] = q / a;
    if (q != 0) out[n++] = c / q;
    return n;
}

double RegulaFalsiStep(RealFunction f, double a, double b) {
    double fa = f(a), fb = f(b);
    if (fb - fa == 0) return (a + b) / 2;
    return b - fb * (b - a) / (fb - fa);
}

double NewtonStep(RealFunction f, RealFunction df, double x) {
    double slope = df(x);
    if (slope == 0) return x - 1;
    return x - f(x) / slope;
}

double SafeNewtonSolve(double lo, double hi, double tolerance, RealFunction f, RealFunction df) {
    double x = lo;
    for (int nStep = 0;; ++nStep) {
        if (std::fabs(f(x)) <= tolerance || nStep == kSafeNewtonSteps) return x;
        x = NewtonStep(f, df, x);
        // The negated test also catches NaN, which fails both comparisons.
        if (!(x >= lo && x <= hi)) x = RegulaFalsiStep(f, lo, hi);
        // A change of sign between lo and x means the root lies there, so hi moves in; otherwise
        // lo does.
        if (f(x) * f(lo) <= 0)
            hi = x;
        else
            lo = x;
    }
}

int32_t ChebyshevLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // The differences are taken in 64 bits, since two int32_t values can lie further apart than
    // int32_t holds. From (0, 0) to (3, 1) the answer is 4.
    int64_t n = std::max(std::llabs(int64_t(x1) - x2), std::llabs(int64_t(y1) - y2)) + 1;
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

void InterpolateSegments(const CGridPoint& aStart, const CGridPoint& aEnd, const CGridPoint& bStart,
                         const CGridPoint& bEnd, int32_t n, std::span<CGridPoint> outStart,
                         std::span<CGridPoint> outEnd) {
    if (n < 2) return;
    size_t nCount = std::min({size_t(n - 1), outStart.size(), outEnd.size()});
    // Each segment extended by four lengths beyond both ends: 5 P - 4 Q.
    auto far = [](const CGridPoint& p, const CGridPoint& q, int64_t* pOut) {
        pOut[0] = 5 * int64_t(p.x) - 4 * int64_t(q.x);
        pOut[1] = 5 * int64_t(p.z) - 4 * int64_t(q.z);
    };
    int64_t coords[8];
    far(aStart, aEnd, coords);
    far(aEnd, aStart, coords + 2);
    far(bStart, bEnd, coords + 4);
    far(bEnd, bStart, coords + 6);
    int64_t cx, cy;
    bool bTurn = IntersectSegments64(coords, &cx, &cy) == kSegmentsCross;

    auto lerp = [](double a, double b, double f) { return a + f * (b - a); };
    if (!bTurn) {
        for (size_t k = 1; k <= nCount; ++k) {
            // With n = 4 the fractions are 1/4, 1/2 and 3/4, so A and B themselves are not
            // written.
            double f = double(k) / n;
            outStart[k - 1] = Rounded(lerp(aStart.x, bStart.x, f), lerp(aStart.z, bStart.z, f));
            outEnd[k - 1] = Rounded(lerp(aEnd.x, bEnd.x, f), lerp(aEnd.z, bEnd.z, f));
        }
        return;
    }
    CPointD c{double(cx), double(cy)};
    auto radius = [&c](const CGridPoint& p) { return std::hypot(p.x - c.x, p.z - c.y); };
    // Angles 0.1 and 6.2 differ by more than pi, so the first becomes about 6.38 and the turn is
    // about 0.18 backwards.
    double angleA = AngleOf(aStart.x - c.x, aStart.z - c.y);
    double angleB = AngleOf(bStart.x - c.x, bStart.z - c.y);
    // The turn takes the shorter way.
    if (angleB - angleA > pi)
        angleA += 2 * pi;
    else if (angleA - angleB > pi)
        angleB += 2 * pi;
    for (size_t k = 1; k <= nCount; ++k) {
        double f = double(k) / n;
        double angle = lerp(angleA, angleB, f);
        double r1 = lerp(radius(aStart), radius(bStart), f);
        double r2 = lerp(radius(aEnd), radius(bEnd), f);
        double s = std::sin(angle), co = std::cos(angle);
        outStart[k - 1] = Rounded(c.x + r1 * s, c.y + r1 * co);
        outEnd[k - 1] = Rounded(c.x + r2 * s, c.y + r2 * co);
    }
}
