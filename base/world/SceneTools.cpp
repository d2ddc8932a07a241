/*
 * Stateless helpers for scene geometry and trees: polygon checks, point tests and centroids,
 * rectangle clamping, camera vectors and a subtree search. The public functions do not call each
 * other and can be used in any order. Only ClampRectToView depends on the running scene, whose
 * view size it asks for on each call.
 */
#include "base/world/SceneTools.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"

namespace {

// The order is the mapping: kind 1 is the first entry and kind 12 the last.
constexpr std::array<const char*, 12> kThingKindNames = {
    "actor", "group", "wf", "floor", "wall", "ceiling", "sprite", "balloon", "flmenu", "spoly",
    "ronin", "shadow"};

constexpr double kMaxCoordinate = 95000.0;

bool InRange(double v, double lo, double hi) { return v >= lo && v <= hi; }  // NaN is out

// The integer part, saturated: outlines from files may hold anything.
int32_t TruncToInt(double v) {
    // NaN fails both limit tests below and would reach the cast, whose result is undefined for it
    // and for values out of range.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

const char* ThingKindName(int nKind) {
    if (nKind < 1 || nKind > int(kThingKindNames.size())) return "unknown";
    return kThingKindNames[size_t(nKind - 1)];
}

int CheckPolygon(int nVertices, const CVector* pVertices, const float* pTexCoords) {
    // The count is tested before the pointer, so a wrong count returns without a log line.
    if (nVertices < 3 || nVertices > 4) return 0;
    if (!pVertices) {
        DebugLogText("C CheckPolygon\n");
        return 0;
    }
    for (int i = 0; i < nVertices; ++i) {
        const CVector& v = pVertices[i];
        for (float f : {v.x, v.y, v.z})
            if (!InRange(f, -kMaxCoordinate, kMaxCoordinate)) return 0;
        // Without texture coordinates only the positions are checked.
        if (!pTexCoords) continue;
        for (int k = 0; k < 2; ++k)
            if (!InRange(pTexCoords[2 * i + k], 0.0, 1.0)) return 0;
    }
    return 1;
}

// Gives -1 on an edge (only with bOnEdge), 1 inside and 0 outside. For (2,2) in the square (0,0),
// (4,0), (4,4), (0,4), only the edge at x = 4 crosses to the right, so the winding is 1.
int PointInPolygon(std::span<const CPoint2D> vertices, const CPoint2D& point, bool bOnEdge) {
    size_t n = vertices.size();
    if (n == 0) return 0;
    if (bOnEdge) {
        // The edge test works on whole coordinates: a point at (10.7, 5.2) is tested as (10, 5).
        int32_t px = TruncToInt(point.x), py = TruncToInt(point.y);
        for (size_t i = 0; i < n; ++i) {
            const CPoint2D& a = vertices[i];
            const CPoint2D& b = vertices[(i + 1) % n];
            if (ClassifyPointOnSegment(TruncToInt(a.x), TruncToInt(a.y), TruncToInt(b.x),
                                       TruncToInt(b.y), px, py) == kWithinSegment)
                return -1;
        }
    }
    int nWinding = 0;
    const CPoint2D* pPrev = &vertices[n - 1];
    for (const CPoint2D& q : vertices) {
        const CPoint2D& p = *pPrev;
        pPrev = &q;
        // A vertex level with the point counts as high, so a crossing through a shared vertex is
        // counted for one of its two edges, not both.
        bool bHighP = p.y >= point.y, bHighQ = q.y >= point.y;
        if (bHighP == bHighQ) continue;
        int nChange = bHighQ ? 1 : -1;
        bool bRightP = p.x >= point.x, bRightQ = q.x >= point.x;
        if (bRightP && bRightQ) {
            nWinding += nChange;
        } else if (bRightP != bRightQ) {
            // One end is high and the other not, so the edge is not horizontal.
            double xCross = p.x + (point.y - p.y) * (q.x - p.x) / (q.y - p.y);
            if (xCross >= point.x) nWinding += nChange;
        }
    }
    return nWinding != 0 ? 1 : 0;
}

// Sums cross products over the edges, starting with the closing one. The square (0,0), (2,0),
// (2,2), (0,2) gives dA 8, area 4 and centroid (1,1); the reverse order gives area -4 with the
// same centroid. Result 1 writes nothing, 2 only the zero area.
int PolygonCentroid(const double* pX, const double* pY, int nCount, double* pCx, double* pCy,
                    double* pArea) {
    if (nCount < 3) return 1;
    double dA = 0.0, dSx = 0.0, dSy = 0.0;
    for (int i = 0, j = nCount - 1; i < nCount; j = i++) {
        double c = pX[j] * pY[i] - pX[i] * pY[j];
        dA += c;
        dSx += c * (pX[j] + pX[i]);
        dSy += c * (pY[i] + pY[j]);
    }
    *pArea = dA / 2.0;
    if (dA == 0.0) return 2;
    *pCx = dSx / (3.0 * dA);
    *pCy = dSy / (3.0 * dA);
    return 0;
}

void ClampRectToView(CViewRect& rect) {
    CSceneViewSize size = ScenePort()->ViewSize();
    // A negative view size is raised to 0, because std::clamp needs its upper bound not below the
    // lower.
    rect.nLeft = std::clamp(rect.nLeft, 0, std::max(size.nWidth, 0));
    rect.nRight = std::clamp(rect.nRight, 0, std::max(size.nWidth, 0));
    rect.nTop = std::clamp(rect.nTop, 0, std::max(size.nHeight, 0));
    rect.nBottom = std::clamp(rect.nBottom, 0, std::max(size.nHeight, 0));
    // In a view 800 wide, a rectangle from 900 to 950 clamps to 800 and 800 and is marked empty.
    // Only nLeft carries the mark.
    if (rect.nLeft >= rect.nRight || rect.nTop >= rect.nBottom) rect.nLeft = kEmptyRectMark;
}

CVector& CameraTargetAndUp(const CVector& eye, CVector& target, CVector& up, double dDistance) {
    CVector d;
    VecSub(target, eye, d);
    d.Normalize();
    CVector vUp;
    if (d.x != 0.0f || d.z != 0.0f) {
        double dy = d.y;
        // The y axis less its part along d: d = (0.6, 0.8, 0) gives (-0.48, 0.36, 0), normalized
        // to (-0.8, 0.6, 0). The value left in up is a point, the target plus this vector, not a
        // direction.
        vUp = MakeVector(-d.x * dy, 1.0 - dy * dy, -dy * d.z);
        vUp.Normalize();
        target = MakeVector(eye.x + dDistance * d.x, eye.y + dDistance * d.y,
                            eye.z + dDistance * d.z);
    } else {
        // With a vertical view the formula above would give a zero vector, so the z axis is used.
        vUp = MakeVector(0.0, 0.0, d.y);
        target = eye;
        target.y = ToSingle(eye.y - dDistance);
    }
    return VecAdd(target, vUp, up);
}

void ActorPreviewSize(const void*, int, int, const void** ppPreview, double* pdDistance) {
    *ppPreview = nullptr;
    *pdDistance = 250.0;
}

int SubtreeHoldsRoot(std::span<const CTreeLink> tree, int32_t nNode) {
    if (nNode == 0) return 1;
    auto valid = [&](int32_t n) { return n >= 0 && size_t(n) < tree.size(); };
    if (!valid(nNode)) return 0;
    // A tree from a file may link back on itself: every node is entered at most once.
    std::vector<bool> seen(tree.size());
    // The search starts at the first child, so the siblings of nNode itself are not part of it.
    std::vector<int32_t> pending{tree[size_t(nNode)].nFirstChild};
    while (!pending.empty()) {
        int32_t n = pending.back();
        pending.pop_back();
        // Walks one sibling chain and queues each node's children; an index outside the tree ends
        // the chain.
        for (; valid(n) && !seen[size_t(n)]; n = tree[size_t(n)].nNextSibling) {
            if (n == 0) return 1;
            seen[size_t(n)] = true;
            pending.push_back(tree[size_t(n)].nFirstChild);
        }
    }
    return 0;
}
