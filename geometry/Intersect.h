#pragma once

#include <cstdint>

#include "base/math/Vector.h"

// Crossings of lines and rays with polygons, spheres and planes, for picking, collision and
// wall placement. A polygon is three or four consecutive vertices, planar and convex; its
// plane comes from the first three. Neither polygon test culls back faces.

// Where the line through p along d meets the polygon: 1 with the point in out, else 0 and out
// untouched. A line parallel to the plane (n·d exactly 0) never meets it. A vertex count other
// than 3 or 4 gives 0.
int32_t IntersectLinePolygon(const CVector& p, const CVector& d, int32_t nVertices,
                             const CVector* pVertices, CVector& out);
// The same for the ray from p along d; a crossing at p itself counts.
int32_t IntersectRayPolygon(const CVector& p, const CVector& d, int32_t nVertices,
                            const CVector* pVertices, CVector& out);

// The two points where the line from origin towards target meets the sphere: 1 with both
// written, else 0 and nothing written. The unit direction's squared length stands where the
// usual formula divides by it; it is 1 within the precision of FastInvSqrt.
int32_t IntersectRaySphere(const CVector& centre, double radius, const CVector& origin,
                           const CVector& target, CVector& out1, CVector& out2);

// 1 when p lies strictly on the other side of the triangle's plane than s1, or else than s0.
int32_t OppositeSideOfPlane(const CVector& p, const CVector triangle[3], const CVector& s0,
                            const CVector& s1);

// The unit normal of the face a, b, c, d, skipping a vertex repeated within the tolerance.
CVector& QuadNormal(CVector& out, const CVector& a, const CVector& b, const CVector& c,
                    const CVector& d);
