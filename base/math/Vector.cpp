/*
 * Implements the shared vector, distance and integer helpers. The three-component operations
 * mostly widen their float inputs to double, combine them there and round once on storing, which
 * also lets the output alias an input. Distances and angles go through FastInvSqrt in single
 * precision, so they are approximate. The segment test and the greatest common divisor work purely
 * on integers and are exact. No state is kept between calls.
 */
#include "base/math/Vector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "base/math/Numeric.h"
#include "base/math/VectorWide.h"

long double CVector::LengthSq() const {
    long double lx = x, ly = y, lz = z;
    return lx * lx + ly * ly + lz * lz;
}

float CVector::Length() const {
    // Squaring in double keeps large components from overflowing: even the greatest float squared
    // fits easily.
    return ToSingle(std::sqrt(double(x) * x + double(y) * y + double(z) * z));
}

void CVector::Normalize() {
    double s = FastInvSqrt(ToSingle(double(LengthSq())));
    StoreWide({x * s, y * s, z * s}, *this);
}

CVector& VecAdd(const CVector& a, const CVector& b, CVector& out) {
    return StoreWide({double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z}, out);
}

CVector& VecSub(const CVector& a, const CVector& b, CVector& out) {
    return StoreWide(WideSub(a, b), out);
}

CVector& VecCross(const CVector& a, const CVector& b, CVector& out) {
    return StoreWide(WideCross(WideOf(a), WideOf(b)), out);
}

CVector& VecLerp(const CVector& a, const CVector& b, double t, CVector& out) {
    CWideVector d = WideSub(b, a);
    return StoreWide({a.x + t * d.x, a.y + t * d.y, a.z + t * d.z}, out);
}

double VecDot(const CVector& a, const CVector& b) { return WideDot(WideOf(a), WideOf(b)); }

double VecTripleProduct(const CVector& a, const CVector& b, const CVector& c) {
    return WideDot(WideOf(a), WideCross(WideOf(b), WideOf(c)));
}

bool VecArePlanar(const CVector& p1, const CVector& p2, const CVector& p3, const CVector& p4) {
    CWideVector a = WideSub(p1, p4), b = WideSub(p2, p4), c = WideSub(p3, p4);
    return std::fabs(WideDot(a, WideCross(b, c))) < kVecTolerance;
}

bool VecNearlyEqual(const CVector& a, const CVector& b) {
    CWideVector d = WideSub(a, b);
    return std::fabs(d.x) < kVecTolerance && std::fabs(d.y) < kVecTolerance &&
           std::fabs(d.z) < kVecTolerance;
}

bool VecNearlyZero(const CVector& a) { return VecNearlyEqual(a, CVector{}); }

// The fast inverse roots can push the cosine of parallel vectors just beyond 1, where acos has
// no value.
double VecAngle(const CVector& a, const CVector& b) {
    double cosine =
        VecDot(a, b) * FastInvSqrt(ToSingle(VecDot(a, a))) * FastInvSqrt(ToSingle(VecDot(b, b)));
    return std::acos(std::clamp(cosine, -1.0, 1.0));
}

double DistPointLine(const CVector& p, const CVector& a, const CVector& b) {
    CWideVector d = WideSub(b, a);
    CWideVector w = WideCross(d, WideSub(p, a));
    double ww = WideDot(w, w);
    // Covers both a point on the line and a = b, and keeps the division below from dividing by
    // zero.
    if (ww == 0.0) return 0.0;
    // The distance is |w| / |d|, obtained as the inverse root of |d|² / |w|². For a = (0,0,0), b =
    // (2,0,0), p = (0,3,0): 4 / 36 = 1/9, whose inverse root is about 3.
    return FastInvSqrt(ToSingle(WideDot(d, d) / ww));
}

double DistPointLineXZ(const CVector& p, const CVector& a, const CVector& b) {
    double dx = double(b.x) - a.x, dz = double(b.z) - a.z;
    double w = dx * (double(p.z) - a.z) - dz * (double(p.x) - a.x);
    if (w == 0.0) return 0.0;
    return FastInvSqrt(ToSingle((dx * dx + dz * dz) / (w * w)));
}

double DistPointPlane(const CVector& p, const CVector& a, const CVector& b, const CVector& c) {
    return WideDot(WideCross(WideSub(b, p), WideSub(a, p)), WideSub(c, p));
}

bool PointOnLine(const CVector& p, const CVector& a, const CVector& b) {
    CWideVector w = WideCross(WideSub(b, a), WideSub(p, a));
    return WideDot(w, w) < kVecTolerance;
}

int32_t ClassifyPointOnSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x,
                               int32_t y) {
    int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    if (dx == 0 && dy == 0) return x == x0 && y == y0 ? kWithinSegment : kOffSegmentLine;
    // Differences take 33 bits, so their products need more than 64.
    __int128 cross = __int128(dy) * (int64_t(x) - x0) - __int128(int64_t(y) - y0) * dx;
    if (cross < 0) cross = -cross;
    // For (0,0) to (10,3), the point (5,1) gives |3·5 - 1·10| = 5, below 10, so it counts as on
    // the line.
    if (cross >= std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy)) return kOffSegmentLine;
    auto between = [](int32_t a, int32_t b, int32_t c) { return a < b && b < c; };
    // One axis is enough to decide. The comparisons are strict, so the end points count as within,
    // and an axis on which both ends agree decides nothing.
    if (between(x1, x0, x) || between(y1, y0, y) || between(x, x0, x1) || between(y, y0, y1))
        return kBeforeSegment;
    if (between(x0, x1, x) || between(y0, y1, y) || between(x, x1, x0) || between(y, y1, y0))
        return kBeyondSegment;
    return kWithinSegment;
}

uint32_t BinaryGcd(uint32_t u, uint32_t v) {
    if (u == 0) return v;
    if (v == 0) return u;
    // The lowest set bit of u | v gives the power of two common to both; it is taken out here and
    // restored at the end. For 12 and 18 the shift is 1, the loop reduces 3 and 9 to 3, and the
    // result is 6.
    int nShift = std::countr_zero(u | v);
    u >>= std::countr_zero(u);
    while (v) {
        v >>= std::countr_zero(v);
        if (u > v) std::swap(u, v);
        // Both are odd and u <= v here, so the difference is even and cannot wrap; the next round
        // strips its factors of two.
        v -= u;
    }
    return u << nShift;
}

int32_t BinaryGcd(int32_t u, int32_t v) {
    // Negating in unsigned arithmetic keeps -2^31 defined, giving 2^31.
    auto magnitude = [](int32_t n) { return n < 0 ? 0u - uint32_t(n) : uint32_t(n); };
    return int32_t(BinaryGcd(magnitude(u), magnitude(v)));
}

CVector2& Vec2Sub(const CVector2& a, const CVector2& b, CVector2& out) {
    out = {a.x - b.x, a.y - b.y};
    return out;
}

CVector2& Vec2Add(const CVector2& a, const CVector2& b, CVector2& out) {
    out = {a.x + b.x, a.y + b.y};
    return out;
}

void Vec2Normalize(CVector2& v) {
    double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
    if (len == 0.0) return;
    v = {ToSingle(v.x / len), ToSingle(v.y / len)};
}

CVector2& Vec2Perp(const CVector2& v, CVector2& out) {
    // The braces read both components before out is assigned, so out may be v itself.
    out = {-v.y, v.x};
    return out;
}
