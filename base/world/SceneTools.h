#pragma once

#include <cstdint>
#include <span>

#include "base/math/Vector.h"

// The tool library's (Misctool) small functions of the 3-D side that several subsystems share:
// names of picked scene items, the camera's up point, polygon tests for meshes and room outlines,
// the clamp of rectangles to the scene view and a tree test of the actor model.

// The name of a scene item kind as picking reports it ("actor" … "shadow"); "unknown" otherwise.
const char* ThingKindName(int nKind);

// 1 when the polygon may enter a mesh: 3 or 4 vertices, every coordinate within ±95,000 and
// every texture coordinate (pairs u, v per vertex, when given) within 0..1; else 0. Missing
// vertices are traced as "C CheckPolygon\n" and give 0.
int CheckPolygon(int nVertices, const CVector* pVertices, const float* pTexCoords);

// A vertex of a room outline.
struct CPoint2D {
    double x = 0.0;
    double y = 0.0;
};
// 1 inside by the winding rule, 0 outside; with bOnEdge, -1 when the point lies on an edge as
// the integer parts of the coordinates see it.
int PointInPolygon(std::span<const CPoint2D> vertices, const CPoint2D& point, bool bOnEdge);

// The shoelace centroid and signed area. 1 and nothing written for fewer than 3 vertices; 2
// when the area is 0 (only the area written); else 0.
int PolygonCentroid(const double* pX, const double* pY, int nCount, double* pCx, double* pCy,
                    double* pArea);

struct CViewRect {
    int32_t nLeft = 0;
    int32_t nTop = 0;
    int32_t nRight = 0;
    int32_t nBottom = 0;
};
// The largest 32-bit integer as left edge marks an empty rectangle.
inline constexpr int32_t kEmptyRectMark = INT32_MAX;

// Clamps the rectangle to the scene's view, 0 × 0 without a scene; one left empty gets
// kEmptyRectMark as its left edge.
void ClampRectToView(CViewRect& rect);

// Puts the target at the distance from the eye along the view and the up point one unit above
// it, perpendicular to the view. Looking straight up or down, the target goes below the eye.
CVector& CameraTargetAndUp(const CVector& eye, CVector& target, CVector& up, double dDistance);

// No preview object; the camera distance of actor previews.
void ActorPreviewSize(const void* pActor, int, int, const void** ppPreview, double* pdDistance);

// One node of the actor model's tree; -1 means none.
struct CTreeLink {
    int32_t nNextSibling = -1;
    int32_t nFirstChild = -1;
};
// 1 for node 0, or when node 0 lies below the node (its siblings are not searched); else 0.
int SubtreeHoldsRoot(std::span<const CTreeLink> tree, int32_t nNode);
