/*
 * Turns corners, sizes and counts into new points and into faces that name those points by slot
 * number. The box and pyramid builders share a corner routine, and their edge and face tables are
 * written against its push order, so neither can change alone. The plane numbers its new points
 * after the four given ones, and the sphere computes its slots by formula. Wall helpers work on x
 * and z only, and no function keeps state between calls.
 */
#include "rooms/RoomDescShapes.h"

#include <cmath>
#include <numbers>

#include "base/math/Numeric.h"
#include "geometry/VectorOps.h"

namespace {

constexpr std::array<int32_t, 4> Line(int32_t a, int32_t b) { return {a, b, -1, -1}; }

CVector Plus(const CVector& a, double sx, const CVector& s) {
    return MakeVector(a.x + sx * s.x, a.y + sx * s.y, a.z + sx * s.z);
}

// The step from `from` to `to` divided into `parts` equal pieces.
CVector Step(const CVector& from, const CVector& to, int32_t parts) {
    double f = 1.0 / double(parts);
    return MakeVector((to.x - from.x) * f, (to.y - from.y) * f, (to.z - from.z) * f);
}

// Slots 0 to 3 lie on the +z side and slots 4 to 7 repeat them on the -z side, so slot i + 4 is
// straight behind slot i. The tables in MeshBox and SolidBox rely on this.
void BoxCorners(CDescShape& shape, const CVector& c, float w, float h, float d) {
    static constexpr int8_t kSigns[8][3] = {{-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1},
                                            {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}};
    double hx = w / 2.0, hy = h / 2.0, hz = d / 2.0;
    for (const auto& s : kSigns)
        shape.m_points.push_back(MakeVector(c.x + s[0] * hx, c.y + s[1] * hy, c.z + s[2] * hz));
}

// The base corners run around the square as slots 0 to 3 and the apex comes last as slot 4, which
// both pyramid face tables expect.
void PyramidCorners(CDescShape& shape, const CVector& c, float w, float h) {
    static constexpr int8_t kSigns[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    double half = w / 2.0;
    for (const auto& s : kSigns)
        shape.m_points.push_back(MakeVector(c.x + s[0] * half, c.y, c.z + s[1] * half));
    shape.m_points.push_back(MakeVector(c.x, c.y + h, c.z));
}

}  // namespace

// The coordinates of corners[3] are not read; it takes part only as slot 3 of the border lines.
// Interior lines therefore end on the far border only when the corners form a parallelogram.
CDescShape MeshPlane(const CVector (&corners)[4], int32_t p, int32_t q) {
    const CVector& A = corners[0];
    const CVector& B = corners[1];
    const CVector& C = corners[2];
    CDescShape shape;
    shape.m_nGiven = 4;
    shape.m_faces = {Line(0, 1), Line(1, 2), Line(2, 3), Line(3, 0)};
    auto interior = [&](const CVector& from, const CVector& to, const CVector& step, int32_t n) {
        for (int32_t k = 1; k <= n; ++k) {
            // Taken before the two pushes, so it is the slot of the first new point. With p = 2
            // and q = 1 the first call uses slots 4 to 7 and the second goes on with 8 and 9.
            int32_t nSlot = shape.m_nGiven + int32_t(shape.m_points.size());
            shape.m_points.push_back(Plus(from, k, step));
            shape.m_points.push_back(Plus(to, k, step));
            shape.m_faces.push_back(Line(nSlot, nSlot + 1));
        }
    };
    // The test also keeps Step from dividing by p + 1 = 0 when p is -1.
    if (p > 0) interior(B, A, Step(B, C, p + 1), p);
    if (q > 0) interior(B, C, Step(B, A, q + 1), q);
    return shape;
}

CDescShape MeshBox(const CVector& c, float w, float h, float d) {
    CDescShape shape;
    BoxCorners(shape, c, w, h, d);
    static constexpr int8_t kEdges[12][2] = {{0, 1}, {4, 5}, {1, 2}, {5, 6}, {2, 3}, {6, 7},
                                             {3, 0}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : kEdges) shape.m_faces.push_back(Line(e[0], e[1]));
    return shape;
}

CDescShape SolidBox(const CVector& c, float w, float h, float d) {
    CDescShape shape;
    BoxCorners(shape, c, w, h, d);
    // Order is +z, +x, -z, -x, +y, -y. With positive sizes the cross product of a face's first two
    // edges points out of the box, for example 0-3 along +x and 3-2 along +y give +z.
    shape.m_faces = {{0, 3, 2, 1}, {3, 7, 6, 2}, {7, 4, 5, 6},
                     {4, 0, 1, 5}, {1, 2, 6, 5}, {0, 4, 7, 3}};
    return shape;
}

CDescShape MeshPyramid(const CVector& c, float w, float h) {
    CDescShape shape;
    PyramidCorners(shape, c, w, h);
    shape.m_faces = {Line(0, 1), Line(1, 2), Line(2, 3), Line(3, 0),
                     Line(0, 4), Line(1, 4), Line(2, 4), Line(3, 4)};
    return shape;
}

CDescShape SolidPyramid(const CVector& c, float w, float h) {
    CDescShape shape;
    PyramidCorners(shape, c, w, h);
    shape.m_faces = {{0, 3, 2, 1}, {0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}};
    return shape;
}

CDescShape SolidSphere(const CVector& c, float fRadius, int32_t n) {
    CDescShape shape;
    // With n = 1 there would be no ring between the poles, so the shape stays empty.
    if (n < 2) return shape;
    const int32_t nRings = n - 1;
    shape.m_points.push_back(MakeVector(c.x, c.y + fRadius, c.z));
    shape.m_points.push_back(MakeVector(c.x, c.y - fRadius, c.z));
    for (int32_t col = 0; col < n; ++col) {
        double azimuth = 2.0 * std::numbers::pi * col / n;
        for (int32_t k = 0; k < nRings; ++k) {
            CVector v;
            // Ring k lies at polar angle pi * (k + 1) / n, which leaves out both poles: n = 4
            // gives 45, 90 and 135 degrees.
            VectorFromPolar(v, azimuth, std::numbers::pi * (k + 1) / n, fRadius);
            shape.m_points.push_back(MakeVector(v.x + c.x, v.y + c.y, v.z + c.z));
        }
    }
    // The modulo makes the last column's faces reuse the first column's points. For n = 4, ring(4,
    // 0) is slot 2, the same as ring(0, 0).
    auto ring = [&](int32_t col, int32_t k) { return 2 + (col % n) * nRings + k; };
    // The next column's u is c + 1 over n: 1 at the seam rather than the first column's 0.
    auto uv = [&](int32_t col, int32_t k) {
        return CTexCoord{float(double(col) / n), float(1.0 - double(k + 1) / n)};
    };
    const CTexCoord north{0.0f, 1.0f}, south{0.0f, 0.0f};
    for (int32_t col = 0; col < n; ++col) {
        // The pole's slot is repeated, so the triangle still fills four slots and pairs with four
        // texture coordinates.
        shape.m_faces.push_back({ring(col, 0), ring(col + 1, 0), 0, 0});
        shape.m_uv.push_back({uv(col, 0), uv(col + 1, 0), north, north});
        shape.m_faces.push_back({1, 1, ring(col + 1, nRings - 1), ring(col, nRings - 1)});
        shape.m_uv.push_back({south, south, uv(col + 1, nRings - 1), uv(col, nRings - 1)});
    }
    for (int32_t col = 0; col < n; ++col) {
        // The bands between rings number nRings - 1, so n = 2 has none and consists of its four
        // pole faces alone.
        for (int32_t k = 0; k + 1 < nRings; ++k) {
            shape.m_faces.push_back(
                {ring(col, k + 1), ring(col + 1, k + 1), ring(col + 1, k), ring(col, k)});
            shape.m_uv.push_back({uv(col, k + 1), uv(col + 1, k + 1), uv(col + 1, k), uv(col, k)});
        }
    }
    return shape;
}

int32_t FirstPointOffLine(std::span<const CVector> points) {
    if (points.size() < 3) return -1;
    const CVector& first = points.front();
    const CVector& last = points.back();
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        // Only kOffSegmentLine rejects a point. Truncation gives some slack: between (0, 0) and
        // (10, 0) a point at (5, 0.9) still passes, while (5, 1) does not.
        if (ClassifyPointOnSegment(TruncFloat(first.x), TruncFloat(first.z), TruncFloat(last.x),
                                   TruncFloat(last.z), TruncFloat(points[i].x),
                                   TruncFloat(points[i].z)) == kOffSegmentLine)
            return int32_t(i);
    }
    return -1;
}

// Both outputs get one point per point of the run. An inner corner is offset by the normal of the
// segment that arrives at it, not by a mitre of both segments. The modes must be as long as the
// run, since modes[nLast] is read.
void InnerWallSides(std::span<const CVector> run, std::span<const int32_t> modes, double w,
                    std::vector<CVector>& a, std::vector<CVector>& b) {
    a.assign(run.size(), CVector{});
    b.assign(run.size(), CVector{});
    const size_t nLast = run.size() - 1;
    // p + sn·n + sd·d on the ground plane; y stays the base vertex's.
    auto side = [](const CVector& p, const CVector2& n, const CVector2& d, int sn, int sd) {
        return MakeVector(p.x + double(sn) * n.x + double(sd) * d.x, p.y,
                          p.z + double(sn) * n.y + double(sd) * d.y);
    };
    for (size_t i = 0; i < nLast; ++i) {
        CVector2 d{run[i + 1].x - run[i].x, run[i + 1].z - run[i].z};
        Vec2Normalize(d);
        d.x = float(d.x * w);
        d.y = float(d.y * w);
        CVector2 n;
        Vec2Perp(d, n);
        if (i == 0) {
            int m = modes[0];
            // Opposite shifts along d cut the end at 45 degrees. For a run from x = 0 to x = 10
            // with w = 1, mode 1 puts a at -1 and b at 1 here, and a at 11 and b at 9 at the far
            // end.
            int sd = m == 1 ? -1 : m == 2 ? 1 : 0;
            a[0] = side(run[0], n, d, 1, sd);
            b[0] = side(run[0], n, d, -1, -sd);
        }
        int m = i + 1 == nLast ? modes[nLast] : 0;
        int sd = m == 1 ? 1 : m == 2 ? -1 : 0;
        a[i + 1] = side(run[i + 1], n, d, 1, sd);
        b[i + 1] = side(run[i + 1], n, d, -1, -sd);
    }
}

// None leaves the bits of that direction clear. A width given as size with a height given as scale
// yields 0x6 on a wall and 0x12 elsewhere.
uint16_t SmapFlags(bool bWall, ESmapGiven w, ESmapGiven h) {
    uint16_t n = 0;
    if (w == ESmapGiven::Size) n |= 0x2;
    else if (w == ESmapGiven::Scale) n |= 0x1;
    if (h == ESmapGiven::Size) n |= bWall ? 0x8 : 0x20;
    else if (h == ESmapGiven::Scale) n |= bWall ? 0x4 : 0x10;
    return n;
}
