#include "geometry/Intersect.h"

#include <cmath>

#include "base/math/VectorWide.h"
#include "geometry/VectorOps.h"

namespace {

// The component of the fall-back's orientations: the first coordinate plane across which x
// lies (within the tolerance) at zero and onto which the polygon does not collapse to a line
// (its normal has that component); -1 for none.
int FallbackComponent(const CVector& x, const CVector& normal) {
    const float xs[3] = {x.x, x.y, x.z};
    const float ns[3] = {normal.x, normal.y, normal.z};
    for (int c = 0; c < 3; ++c)
        if (std::fabs(xs[c]) < kVecTolerance && ns[c] != 0.0f) return c;
    return -1;
}

double Component(const CWideVector& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }

// The signed volume spanned by the origin, the edge and x.
double EdgeVolume(const CVector& from, const CVector& to, const CVector& x) {
    return WideDot(WideCross(WideOf(to), WideOf(from)), WideOf(x));
}

// The edges run V0 -> V1 -> ... -> V0, so either side of the polygon is found.
bool InsidePolygon(const CVector& x, int32_t n, const CVector* v, const CVector& normal) {
    double first = EdgeVolume(v[0], v[1], x);
    if (std::fabs(first) < kVecTolerance) {
        // The origin lies (nearly) in the plane of the first edge and x: orientations about
        // x in a coordinate plane instead, comparing sign bits (-0 counts as negative).
        if (int c = FallbackComponent(x, normal); c >= 0) {
            bool bNegative = false;
            for (int32_t i = 0; i < n; ++i) {
                const CVector& from = v[i];
                const CVector& to = v[(i + 1) % n];
                bool b = std::signbit(Component(WideCross(WideSub(to, x), WideSub(from, x)), c));
                if (i == 0)
                    bNegative = b;
                else if (b != bNegative)
                    return false;
            }
            return true;
        }
    }
    // Zero counts as positive here.
    bool bNegative = first < 0;
    for (int32_t i = 1; i < n; ++i)
        if ((EdgeVolume(v[i], v[(i + 1) % n], x) < 0) != bNegative) return false;
    return true;
}

int32_t IntersectPolygon(const CVector& p, const CVector& d, int32_t n, const CVector* v,
                         CVector& out, bool bRay) {
    if (n != 3 && n != 4) return 0;
    CVector normal;
    PlaneNormal(v[0], v[1], v[2], normal);
    double b = VecDot(normal, d);
    if (b == 0.0) return 0;
    double k = WideDot(WideSub(p, v[0]), WideOf(normal)) / b;
    // X = p - k·d: a positive k lies behind the ray's start.
    if (bRay && k > 0) return 0;
    CVector x = MakeVector(p.x - k * d.x, p.y - k * d.y, p.z - k * d.z);
    if (!InsidePolygon(x, n, v, normal)) return 0;
    out = x;
    return 1;
}

}  // namespace

int32_t IntersectLinePolygon(const CVector& p, const CVector& d, int32_t nVertices,
                             const CVector* pVertices, CVector& out) {
    return IntersectPolygon(p, d, nVertices, pVertices, out, false);
}

int32_t IntersectRayPolygon(const CVector& p, const CVector& d, int32_t nVertices,
                            const CVector* pVertices, CVector& out) {
    return IntersectPolygon(p, d, nVertices, pVertices, out, true);
}

int32_t IntersectRaySphere(const CVector& centre, double radius, const CVector& origin,
                           const CVector& target, CVector& out1, CVector& out2) {
    CVector dir;
    UnitDirection(target, origin, dir);
    CWideVector d = WideOf(dir), w = WideSub(origin, centre);
    double a = WideDot(d, d);
    double b = 2.0 * WideDot(d, w);
    double c = WideDot(w, w) - radius * radius;
    double disc = b * b - 4.0 * a * c;
    if (disc < 0) return 0;
    double r = std::sqrt(disc);
    double k1 = a * (r - b) / 2.0, k2 = a * (-b - r) / 2.0;
    StoreWide({origin.x + k1 * d.x, origin.y + k1 * d.y, origin.z + k1 * d.z}, out1);
    StoreWide({origin.x + k2 * d.x, origin.y + k2 * d.y, origin.z + k2 * d.z}, out2);
    return 1;
}

int32_t OppositeSideOfPlane(const CVector& p, const CVector triangle[3], const CVector& s0,
                            const CVector& s1) {
    const CVector& t0 = triangle[0];
    CWideVector n = WideCross(WideSub(triangle[1], t0), WideSub(triangle[2], t0));
    double side = WideDot(WideSub(p, t0), n);
    if (side * WideDot(WideSub(s1, t0), n) < 0) return 1;
    if (side * WideDot(WideSub(s0, t0), n) < 0) return 1;
    return 0;
}

CVector& QuadNormal(CVector& out, const CVector& a, const CVector& b, const CVector& c,
                    const CVector& d) {
    if (VecNearlyEqual(a, b)) return TriangleNormal(b, d, c, out);
    if (VecNearlyEqual(b, c)) return TriangleNormal(b, a, d, out);
    return TriangleNormal(b, a, c, out);
}
