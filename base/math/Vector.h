#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

// The vector type of the world and the vector helpers that the base services, the script
// machine and the geometry share. The world's y points up; the XZ plane is the ground.
// Arithmetic on components runs in double or wider and is rounded to float when stored.

struct CVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    // Component k (0 x, 1 y, 2 z): the three are separate members, so a pointer to x must not
    // be indexed past it.
    float& operator[](size_t k) { return const_cast<float&>(std::as_const(*this)[k]); }
    const float& operator[](size_t k) const {
        switch (k) {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        }
        throw std::out_of_range("vector component");
    }

    // x² + y² + z² in extended precision.
    long double LengthSq() const;
    // sqrt(x² + y² + z²) as a float.
    float Length() const;
    // In place, through the table-seeded FastInvSqrt; a zero vector stays zero.
    void Normalize();
};

// A double rounded to single precision. Beyond the float range it becomes infinite, as the
// processor's conversion gives; C++ leaves that conversion undefined. Inline: every stored
// product of the geometry passes here.
inline float ToSingle(double x) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (x > kMax) return std::numeric_limits<float>::infinity();
    if (x < -kMax) return -std::numeric_limits<float>::infinity();
    return float(x);
}
// A vector of three doubles, each rounded by ToSingle.
inline CVector MakeVector(double x, double y, double z) {
    return {ToSingle(x), ToSingle(y), ToSingle(z)};
}

// Tolerance of every "nearly" test below.
inline constexpr double kVecTolerance = 0.001;

// out may be a or b in each of these: the sources are read completely before out is written.
CVector& VecAdd(const CVector& a, const CVector& b, CVector& out);
CVector& VecSub(const CVector& a, const CVector& b, CVector& out);
CVector& VecCross(const CVector& a, const CVector& b, CVector& out);
// out = a + t (b - a).
CVector& VecLerp(const CVector& a, const CVector& b, double t, CVector& out);

double VecDot(const CVector& a, const CVector& b);
// a · (b × c).
double VecTripleProduct(const CVector& a, const CVector& b, const CVector& c);
// |(p1 - p4) · ((p2 - p4) × (p3 - p4))| below the tolerance.
bool VecArePlanar(const CVector& p1, const CVector& p2, const CVector& p3, const CVector& p4);
// Each component differs by less than the tolerance.
bool VecNearlyEqual(const CVector& a, const CVector& b);
bool VecNearlyZero(const CVector& a);
// The angle between a and b in radians. The cosine is clamped to [-1, 1], so that (nearly)
// parallel vectors give 0 or pi rather than NaN; a zero vector gives pi/2.
double VecAngle(const CVector& a, const CVector& b);
// Distance of p from the line through a and b (0 when p lies on it or a = b), computed through
// single precision.
double DistPointLine(const CVector& p, const CVector& a, const CVector& b);
// The same in the XZ plane.
double DistPointLineXZ(const CVector& p, const CVector& a, const CVector& b);
// ((b - p) × (a - p)) · (c - p): six times the signed volume of p, a, b, c; not normalised.
double DistPointPlane(const CVector& p, const CVector& a, const CVector& b, const CVector& c);
// The squared length of (b - a) × (p - a) is below the tolerance; not scaled by the line's
// length, so short lines tolerate more.
bool PointOnLine(const CVector& p, const CVector& a, const CVector& b);

// Where a point lies against the segment from (x0, y0) to (x1, y1).
enum ESegmentPlace : int32_t {
    kOffSegmentLine = 0,
    kBeforeSegment = 1,
    kWithinSegment = 2,
    kBeyondSegment = 3,
};
// The fast test on whole units: a point counts as on the line while its cross product with
// the segment is below the segment's larger extent (about a unit from the line); before and
// beyond compare coordinates. Products are formed in 128 bits, so every 32-bit coordinate
// works. A segment whose ends are equal holds only that point.
int32_t ClassifyPointOnSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x,
                               int32_t y);

// The greatest common divisor by the binary method; gcd(0, v) is v.
uint32_t BinaryGcd(uint32_t u, uint32_t v);
// gcd(|u|, |v|), with gcd(0, v) = |v| and gcd(0, 0) = 0; the one result beyond the int range,
// 2^31 (of -2^31 with itself or 0), comes back as -2147483648.
int32_t BinaryGcd(int32_t u, int32_t v);

// Two-dimensional float vectors of the text and window placement code.
struct CVector2 {
    float x = 0.0f;
    float y = 0.0f;
};
// a - b.
CVector2& Vec2Sub(const CVector2& a, const CVector2& b, CVector2& out);
CVector2& Vec2Add(const CVector2& a, const CVector2& b, CVector2& out);
// In place; a zero vector stays zero.
void Vec2Normalize(CVector2& v);
// (-y, x): v turned a quarter counter-clockwise.
CVector2& Vec2Perp(const CVector2& v, CVector2& out);
