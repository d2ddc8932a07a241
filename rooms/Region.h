#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/Geometry2D.h"
#include "platform/files/File.h"

// A region: a convex outline on the ground plane (x and z) over numbered room vertices, the set
// of regions it sees and the integer outline of the point tests.
struct CRegion {
    int32_t VertexCount() const { return int32_t(m_pnVertex.size()); }
    std::vector<int32_t> m_pnVertex;
    // Bit n mod 32 of word n / 32: this region sees region n (0..255).
    uint32_t m_auSees[8] = {};
    float m_fMinX = 0.0f;
    float m_fMaxX = 0.0f;
    float m_fMinZ = 0.0f;
    float m_fMaxZ = 0.0f;
    float m_fCenterX = 0.0f;
    float m_fCenterZ = 0.0f;
    // The outline truncated toward zero.
    std::vector<CGridPoint> m_pOutline2D;
    // Set by the last point test that reached the outline: the point lay on an edge.
    int32_t m_bOnEdge = 0;

    // Region numbers outside 0..255 lie outside the set: a change is ignored, the answer is 0.
    void SetSees(int32_t n);
    void ClearSees(int32_t n);
    int32_t SeesRegion(int32_t n) const;

    // Rebuilds the integer outline, the bounds and the centroid from the room's vertices; 0 and
    // an empty outline when a vertex number lies outside the table.
    int Prepare(std::span<const CVector> vertices);
    // Keeps the old centroid when the outline has no area.
    void CalcCentroid(std::span<const CVector> vertices);
    // 1 inside or on an edge. Outside the rounded bounds m_bOnEdge is left as it is.
    int32_t ContainsXZ(int32_t x, int32_t z);
    // The same for a room point; always sets m_bOnEdge.
    int32_t TestPoint(const CVector& p);
    // The closing edge (last vertex to the first) is not tried for a segment with both ends
    // outside; the room files were built against that rule.
    int32_t TouchesSegment(const CVector& a, const CVector& b);
    // A polygon over room vertex numbers; 0 when a number lies outside the table.
    int32_t OverlapsPolygon(std::span<const int32_t> numbers, std::span<const CVector> vertices);

    // The archive record; 1, or 0 after a file problem, which is reported. A damaged record
    // (a count beyond the file, a vertex number outside the table) leaves the region as it was.
    int Write(platform::File& file) const;
    int Read(platform::File& file, std::span<const CVector> vertices);
    void Free();
};
