#pragma once

#include <cstdint>
#include <span>

#include "base/math/Vector.h"

// Tests on the ground plane in whole world units: outlines, segments and the slide of a move
// along a wall. Integer tests are exact for every 32-bit coordinate; a crossing point is
// rounded to the nearest integer. CVector2 (base) is the float point, its y the world's z.
//
// Headings are radians: heading h points in the XZ direction (-sin h, cos h).

struct CGridPoint {
    int32_t x = 0;
    int32_t z = 0;
};

// The answers of the segment tests.
enum ESegmentCross : int32_t {
    kSegmentsApart = 0,
    kSegmentsCross = 1,
    kSegmentsParallel = 2,
};

// Mode 0: 1 strictly inside, else 0. Any other mode: 1 inside, -1 on an edge, 0 outside.
// The outline is convex; its last point connects back to the first.
int32_t PointInConvexPolygon(std::span<const CGridPoint> outline, int32_t x, int32_t z,
                             int32_t nMode);
// 0 apart, 1 when one holds a vertex of the other, 2 when their edges cross.
int32_t PolygonsOverlap(std::span<const CGridPoint> a, std::span<const CGridPoint> b);
// A touching end point counts as a crossing; the point is rounded to the nearest integer, a
// half away from zero.
int32_t IntersectSegments(int32_t x1, int32_t z1, int32_t x2, int32_t z2, int32_t x3, int32_t z3,
                          int32_t x4, int32_t z4, int32_t* pX, int32_t* pZ);
int32_t SegmentsCross(int32_t x1, int32_t z1, int32_t x2, int32_t z2, int32_t x3, int32_t z3,
                      int32_t x4, int32_t z4);
// The second segment in floats; the point is not rounded.
int32_t IntersectSegmentsF(int32_t x1, int32_t z1, int32_t x2, int32_t z2, float x3, float z3,
                           float x4, float z4, float* pX, float* pZ);
// The same crossing on 64-bit coordinates, for lines extended beyond the 32-bit range.
int32_t IntersectSegments64(const int64_t coords[8], int64_t* pX, int64_t* pZ);

// The heading of (vx, vz) in 0..2pi.
double HeadingOf(double vx, double vz);

// The collision answer when a move from `from` to `to` hits the wall (x1, z1)-(x2, z2): `to`
// ends e units in front of the wall on the side the move came from, within the wall's extent,
// and the answer is the heading to go on with (along the wall, or away from it when the
// approach is head-on or bPerpendicular is set). A move that does not cross the wall is
// answered against the wall's line all the same.
float SlideAlongWall(const CVector& from, CVector& to, int32_t x1, int32_t z1, int32_t x2,
                     int32_t z2, bool bPerpendicular, float e);

// The float point helpers besides base's Vec2Add, Vec2Sub, Vec2Normalize and Vec2Perp.
float Vec2LengthSq(const CVector2& v);
float Vec2Length(const CVector2& v);
// By FastInvSqrt.
float Vec2InvLength(const CVector2& v);
void Vec2Negate(CVector2& v);
void Vec2SetLength(CVector2& v, float length);
float Vec2Dot(const CVector2& a, const CVector2& b);
// The angle between a and b in radians, from normalised copies.
double Vec2Angle(const CVector2& a, const CVector2& b);
