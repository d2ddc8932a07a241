#include "geometry/Geometry2D.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/math/Numeric.h"
#include "geometry/AngleTables.h"
#include "geometry/VectorOps.h"

namespace {

using std::numbers::pi;

// Differences of 32-bit coordinates take 33 bits, so their products are formed in 128.
int32_t AreaSign(const CGridPoint& a, const CGridPoint& b, int32_t x, int32_t z) {
    __int128 area = __int128(int64_t(b.x) - a.x) * (int64_t(z) - a.z) -
                    __int128(int64_t(x) - a.x) * (int64_t(b.z) - a.z);
    return (area > 0) - (area < 0);
}

// Both non-zero and of the same sign: the points lie on one side of the line.
template <class T>
bool OneSide(T a, T b) {
    return a != 0 && b != 0 && (a < 0) == (b < 0);
}

// The integer crossing of two segments, in the integer type Wide wide enough for the products
// of the coordinates given.
template <class Wide>
int32_t CrossSegments(const int64_t c[8], int64_t* pX, int64_t* pZ) {
    Wide x1 = c[0], z1 = c[1], x2 = c[2], z2 = c[3], x3 = c[4], z3 = c[5], x4 = c[6], z4 = c[7];
    Wide a1 = z2 - z1, b1 = x1 - x2, c1 = x2 * z1 - x1 * z2;
    if (OneSide(a1 * x3 + b1 * z3 + c1, a1 * x4 + b1 * z4 + c1)) return kSegmentsApart;
    Wide a2 = z4 - z3, b2 = x3 - x4, c2 = x4 * z3 - x3 * z4;
    if (OneSide(a2 * x1 + b2 * z1 + c2, a2 * x2 + b2 * z2 + c2)) return kSegmentsApart;
    Wide denom = a1 * b2 - a2 * b1;
    if (denom == 0) return kSegmentsParallel;
    if (!pX) return kSegmentsCross;
    // Half the denominator, with the numerator's sign, rounds the truncating division.
    Wide offset = (denom < 0 ? -denom : denom) / 2;
    Wide num = b1 * c2 - b2 * c1;
    *pX = int64_t((num < 0 ? num - offset : num + offset) / denom);
    num = a2 * c1 - a1 * c2;
    *pZ = int64_t((num < 0 ? num - offset : num + offset) / denom);
    return kSegmentsCross;
}

// Below this magnitude every product and numerator fits in 64 bits (8 L^3 < 2^63); rooms reach
// about 95000.
constexpr int64_t kNarrowLimit = int64_t(1) << 19;
// IntersectSegments64 takes coordinates up to this magnitude (numerators below 2^127).
constexpr int64_t kWideLimit = int64_t(1) << 40;

int32_t CrossAny(const int64_t c[8], int64_t* pX, int64_t* pZ) {
    int64_t nMax = 0;
    for (int i = 0; i < 8; ++i) nMax = std::max(nMax, c[i] < 0 ? -c[i] : c[i]);
    if (nMax < kNarrowLimit) return CrossSegments<int64_t>(c, pX, pZ);
    return CrossSegments<__int128>(c, pX, pZ);
}

}  // namespace

int32_t PointInConvexPolygon(std::span<const CGridPoint> outline, int32_t x, int32_t z,
                             int32_t nMode) {
    size_t n = outline.size();
    if (n == 0) return 0;
    int32_t nReference = 0;
    bool bOnEdge = false;
    // The closing edge first, then the edges ending at n - 1, n - 2, ... 1.
    for (size_t k = 0; k < n; ++k) {
        size_t nTo = k == 0 ? 0 : n - k;
        size_t nFrom = nTo == 0 ? n - 1 : nTo - 1;
        int32_t nSign = AreaSign(outline[nFrom], outline[nTo], x, z);
        if (nSign == 0) {
            if (nMode == 0) return 0;
            bOnEdge = true;
            continue;
        }
        if (nReference == 0) nReference = nSign;
        if (nSign != nReference) return 0;
    }
    return bOnEdge ? -1 : 1;
}

int32_t PolygonsOverlap(std::span<const CGridPoint> a, std::span<const CGridPoint> b) {
    if (a.empty() || b.empty()) return 0;
    struct CBox {
        int32_t x0 = INT32_MAX, z0 = INT32_MAX, x1 = INT32_MIN, z1 = INT32_MIN;
    };
    auto box = [](std::span<const CGridPoint> outline) {
        CBox r;
        for (const CGridPoint& p : outline) {
            r.x0 = std::min(r.x0, p.x);
            r.z0 = std::min(r.z0, p.z);
            r.x1 = std::max(r.x1, p.x);
            r.z1 = std::max(r.z1, p.z);
        }
        return r;
    };
    CBox ba = box(a), bb = box(b);
    if (!(bb.x0 < ba.x1 && bb.z0 < ba.z1 && ba.x0 < bb.x1 && ba.z0 < bb.z1)) return 0;
    for (size_t j = 0; j < b.size(); ++j) {
        const CGridPoint &p = b[j], &q = b[(j + 1) % b.size()];
        for (size_t i = 0; i < a.size(); ++i) {
            const CGridPoint &r = a[i], &s = a[(i + 1) % a.size()];
            if (SegmentsCross(p.x, p.z, q.x, q.z, r.x, r.z, s.x, s.z) == kSegmentsCross) return 2;
        }
    }
    for (const CGridPoint& p : a)
        if (PointInConvexPolygon(b, p.x, p.z, 0) == 1) return 1;
    for (const CGridPoint& p : b)
        if (PointInConvexPolygon(a, p.x, p.z, 0) == 1) return 1;
    return 0;
}

int32_t IntersectSegments(int32_t x1, int32_t z1, int32_t x2, int32_t z2, int32_t x3, int32_t z3,
                          int32_t x4, int32_t z4, int32_t* pX, int32_t* pZ) {
    const int64_t c[8] = {x1, z1, x2, z2, x3, z3, x4, z4};
    int64_t x, z;
    int32_t nResult = CrossAny(c, &x, &z);
    // The rounded crossing lies within both segments' boxes, so it fits.
    if (nResult == kSegmentsCross) {
        *pX = int32_t(x);
        *pZ = int32_t(z);
    }
    return nResult;
}

int32_t SegmentsCross(int32_t x1, int32_t z1, int32_t x2, int32_t z2, int32_t x3, int32_t z3,
                      int32_t x4, int32_t z4) {
    const int64_t c[8] = {x1, z1, x2, z2, x3, z3, x4, z4};
    return CrossAny(c, nullptr, nullptr);
}

int32_t IntersectSegments64(const int64_t coords[8], int64_t* pX, int64_t* pZ) {
    for (int i = 0; i < 8; ++i) assert(coords[i] > -kWideLimit && coords[i] < kWideLimit);
    return CrossAny(coords, pX, pZ);
}

int32_t IntersectSegmentsF(int32_t x1, int32_t z1, int32_t x2, int32_t z2, float x3, float z3,
                           float x4, float z4, float* pX, float* pZ) {
    double a1 = double(z2) - z1, b1 = double(x1) - x2, c1 = double(x2) * z1 - double(x1) * z2;
    // The side tests look at the sign bits of the float values, so -0 counts as negative.
    auto side = [](double a, double b, double c, double x, double z) {
        return ToSingle(a * x + b * z + c);
    };
    auto oneSide = [](float s, float t) {
        return s != 0 && t != 0 && std::signbit(s) == std::signbit(t);
    };
    if (oneSide(side(a1, b1, c1, x3, z3), side(a1, b1, c1, x4, z4))) return kSegmentsApart;
    double a2 = double(z4) - z3, b2 = double(x3) - x4, c2 = double(x4) * z3 - double(x3) * z4;
    if (oneSide(side(a2, b2, c2, x1, z1), side(a2, b2, c2, x2, z2))) return kSegmentsApart;
    double denom = a1 * b2 - a2 * b1;
    if (denom == 0) return kSegmentsParallel;
    *pX = ToSingle((b1 * c2 - b2 * c1) / denom);
    *pZ = ToSingle((a2 * c1 - a1 * c2) / denom);
    return kSegmentsCross;
}

double HeadingOf(double vx, double vz) {
    double h = std::atan2(-vx, vz);
    return h < 0 ? h + 2 * pi : h;
}

float SlideAlongWall(const CVector& from, CVector& to, int32_t x1, int32_t z1, int32_t x2,
                     int32_t z2, bool bPerpendicular, float e) {
    // Without a crossing in one point, any point of the wall's line serves the projection.
    float ix = float(x1), iz = float(z1);
    float fx, fz;
    if (IntersectSegmentsF(x1, z1, x2, z2, from.x, from.z, to.x, to.z, &fx, &fz) ==
        kSegmentsCross) {
        ix = fx;
        iz = fz;
    }
    double w = HeadingOf(double(x2) - x1, double(z2) - z1);
    double m = HeadingOf(double(to.x) - from.x, double(to.z) - from.z);
    if (w - m > pi) m += 2 * pi;
    if (w - m < -pi) w += 2 * pi;
    double d = m - w;
    if (d >= 2 * pi) d -= 2 * pi;
    if (d < 0) d += 2 * pi;
    // The wall is taken in the direction closer to the move.
    if (d > pi) {
        w += pi;
        d -= pi;
    }
    while (w >= 2 * pi) w -= 2 * pi;
    double heading = w;
    if (bPerpendicular || std::fabs(d - pi / 2) < 0.2)
        heading = w + pi / 2;
    else if (d > pi / 2)
        heading = w + pi;
    while (heading >= 2 * pi) heading -= 2 * pi;

    ExtendXZ(from, to, -e);
    double ux = double(x2) - ix, uz = double(z2) - iz;
    double uu = ux * ux + uz * uz;
    double px = ix, pz = iz;
    if (uu >= kVecTolerance) {
        double t = (ux * (double(to.x) - ix) + uz * (double(to.z) - iz)) / uu;
        px = ix + t * ux;
        pz = iz + t * uz;
    }
    px = std::clamp(px, double(std::min(x1, x2)), double(std::max(x1, x2)));
    pz = std::clamp(pz, double(std::min(z1, z2)), double(std::max(z1, z2)));
    double c;
    double s = FastSinCos(w - pi / 2, &c);
    to.x = ToSingle(px - e * s);
    to.z = ToSingle(pz + e * c);
    return ToSingle(heading);
}

float Vec2LengthSq(const CVector2& v) { return ToSingle(double(v.x) * v.x + double(v.y) * v.y); }

float Vec2Length(const CVector2& v) { return ToSingle(std::sqrt(double(Vec2LengthSq(v)))); }

float Vec2InvLength(const CVector2& v) { return FastInvSqrt(Vec2LengthSq(v)); }

void Vec2Negate(CVector2& v) { v = {-v.x, -v.y}; }

void Vec2SetLength(CVector2& v, float length) {
    double s = double(Vec2InvLength(v)) * length;
    v = {ToSingle(v.x * s), ToSingle(v.y * s)};
}

float Vec2Dot(const CVector2& a, const CVector2& b) {
    return ToSingle(double(a.x) * b.x + double(a.y) * b.y);
}

// The dot product of the normalised copies may pass 1 by a rounding; acos has no value there.
double Vec2Angle(const CVector2& a, const CVector2& b) {
    CVector2 na = a, nb = b;
    Vec2Normalize(na);
    Vec2Normalize(nb);
    return std::acos(std::clamp(double(na.x) * nb.x + double(na.y) * nb.y, -1.0, 1.0));
}
