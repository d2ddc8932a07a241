/*
 * Keeps a region's outline on the ground plane, tests points, segments and polygons against it,
 * and stores it. The vertices belong to the room: Prepare derives the integer outline, the bounds
 * and the centre from them. It has to run again when the vertices or their numbers change, because
 * the tests read the derived data. Room points are truncated toward zero before the integer
 * geometry sees them. The set of seen regions is a separate bit mask that Prepare leaves alone.
 */
#include "rooms/Region.h"

#include <cmath>
#include <limits>

#include "base/world/SceneTools.h"
#include "base/math/Numeric.h"
#include "geometry/ArchiveIO.h"

namespace {

// 256 is the eight words of m_auSees times 32 bits; a number beyond it would index past the array.
bool InSet(int32_t n) { return n >= 0 && n < 256; }

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, before the conversion to an integer.
int32_t Rounded(float f) { return TruncDouble(std::round(double(f))); }

// An empty list passes, so a region without vertices is not an error.
bool AllNumbersIn(std::span<const int32_t> numbers, size_t nVertices) {
    for (int32_t n : numbers)
        if (n < 0 || size_t(n) >= nVertices) return false;
    return true;
}

}  // namespace

// Region 37, for example, is bit 5 of word 1.
void CRegion::SetSees(int32_t n) {
    if (InSet(n)) m_auSees[n / 32] |= 1u << (n % 32);
}

void CRegion::ClearSees(int32_t n) {
    if (InSet(n)) m_auSees[n / 32] &= ~(1u << (n % 32));
}

int32_t CRegion::SeesRegion(int32_t n) const {
    return InSet(n) && (m_auSees[n / 32] >> (n % 32)) & 1u ? 1 : 0;
}

int CRegion::Prepare(std::span<const CVector> vertices) {
    // Reset before the check, so a refused list leaves an empty outline and a minimum above the
    // maximum, with which TestPoint turns down every finite point.
    m_pOutline2D.clear();
    m_fMinX = m_fMinZ = std::numeric_limits<float>::max();
    m_fMaxX = m_fMaxZ = -std::numeric_limits<float>::max();
    if (!AllNumbersIn(m_pnVertex, vertices.size())) return 0;
    for (int32_t n : m_pnVertex) {
        const CVector& v = vertices[size_t(n)];
        if (v.x < m_fMinX) m_fMinX = v.x;
        if (v.x > m_fMaxX) m_fMaxX = v.x;
        if (v.z < m_fMinZ) m_fMinZ = v.z;
        if (v.z > m_fMaxZ) m_fMaxZ = v.z;
        // The outline loses its fractions, 10.9 becoming 10 and -10.9 becoming -10, while the
        // bounds above keep theirs.
        m_pOutline2D.push_back({TruncFloat(v.x), TruncFloat(v.z)});
    }
    CalcCentroid(vertices);
    return 1;
}

void CRegion::CalcCentroid(std::span<const CVector> vertices) {
    // Sized by the outline: a fixed 64 would overrun on longer outlines.
    std::vector<double> x, z;
    for (int32_t n : m_pnVertex) {
        // Prepare has checked the numbers already; for a direct call a bad number leaves the old
        // centre.
        if (n < 0 || size_t(n) >= vertices.size()) return;
        x.push_back(vertices[size_t(n)].x);
        z.push_back(vertices[size_t(n)].z);
    }
    double cx = 0.0, cz = 0.0, area = 0.0;
    if (PolygonCentroid(x.data(), z.data(), int(x.size()), &cx, &cz, &area) == 0) {
        m_fCenterX = float(cx);
        m_fCenterZ = float(cz);
    }
}

int32_t CRegion::ContainsXZ(int32_t x, int32_t z) {
    if (x < Rounded(m_fMinX) || x > Rounded(m_fMaxX) || z < Rounded(m_fMinZ) ||
        z > Rounded(m_fMaxZ))
        return 0;
    // The answer is -1 on an edge and 0 outside, so anything but 0 counts as contained.
    int32_t r = PointInConvexPolygon(m_pOutline2D, x, z, 1);
    m_bOnEdge = r == -1;
    return r != 0;
}

int32_t CRegion::TestPoint(const CVector& p) {
    // The bounds are compared before truncation: with m_fMaxX at 10.2 a point at x 10.6 is turned
    // down, although both truncate to 10.
    if (p.x < m_fMinX || p.x > m_fMaxX || p.z < m_fMinZ || p.z > m_fMaxZ) {
        m_bOnEdge = 0;
        return 0;
    }
    int32_t r = PointInConvexPolygon(m_pOutline2D, TruncFloat(p.x), TruncFloat(p.z), 1);
    m_bOnEdge = r == -1;
    return r != 0;
}

int32_t CRegion::TouchesSegment(const CVector& a, const CVector& b) {
    // The next TestPoint overwrites m_bOnEdge, so it is copied straight after each call.
    int32_t nInA = TestPoint(a), bEdgeA = m_bOnEdge;
    int32_t nInB = TestPoint(b), bEdgeB = m_bOnEdge;
    CGridPoint pa{TruncFloat(a.x), TruncFloat(a.z)}, pb{TruncFloat(b.x), TruncFloat(b.z)};
    // From an edge point outward the segment touches only through another outline vertex.
    auto throughVertex = [&](CGridPoint from, CGridPoint to) -> int32_t {
        for (const CGridPoint& v : m_pOutline2D) {
            // The start may itself be an outline vertex and would otherwise count as a touch.
            if (v.x == from.x && v.z == from.z) continue;
            if (ClassifyPointOnSegment(from.x, from.z, to.x, to.z, v.x, v.z) == kWithinSegment)
                return 1;
        }
        return 0;
    };
    if (nInA && nInB) return 1;
    // For a square from 0 to 10, a segment from (0, 5) to (-5, 5) meets no vertex and gives 0,
    // while one from (0, 5) to (0, 20) passes (0, 10) and gives 1.
    if (nInA) return bEdgeA ? throughVertex(pa, pb) : 1;
    if (nInB) return bEdgeB ? throughVertex(pb, pa) : 1;
    for (size_t i = 0; i + 1 < m_pOutline2D.size(); ++i) {
        const CGridPoint& s = m_pOutline2D[i];
        const CGridPoint& e = m_pOutline2D[i + 1];
        int32_t c = SegmentsCross(pa.x, pa.z, pb.x, pb.z, s.x, s.z, e.x, e.z);
        if (c == kSegmentsCross) return 1;
        // Parallel segments may share one line; they then touch when an end of the tested segment
        // lies within the edge.
        if (c == kSegmentsParallel &&
            (ClassifyPointOnSegment(s.x, s.z, e.x, e.z, pa.x, pa.z) == kWithinSegment ||
             ClassifyPointOnSegment(s.x, s.z, e.x, e.z, pb.x, pb.z) == kWithinSegment))
            return 1;
    }
    return 0;
}

// Needs a prepared outline. The polygon is truncated in the same way, so vertices shared with the
// region fall on identical grid points.
int32_t CRegion::OverlapsPolygon(std::span<const int32_t> numbers,
                                 std::span<const CVector> vertices) {
    if (!AllNumbersIn(numbers, vertices.size())) return 0;
    // Sized by the polygon: sections of more than 4 vertices are not refused elsewhere.
    std::vector<CGridPoint> pairs;
    for (int32_t n : numbers)
        pairs.push_back({TruncFloat(vertices[size_t(n)].x), TruncFloat(vertices[size_t(n)].z)});
    return PolygonsOverlap(m_pOutline2D, pairs) != 0;
}

// Bounds, outline and centre are not stored, as Read rebuilds them through Prepare.
int CRegion::Write(platform::File& file) const {
    return ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        // The count of the list actually held, so the record always reads back.
        ar.I32(int32_t(m_pnVertex.size()));
        for (int32_t n : m_pnVertex) ar.I32(n);
        for (uint32_t w : m_auSees) ar.U32(w);
        ar.Flush();
    });
}

int CRegion::Read(platform::File& file, std::span<const CVector> vertices) {
    return ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        int32_t nCount = ar.I32();
        if (nCount < 0) ar.Fail(platform::EFileCause::InvalidFile);
        // Checked before the list is allocated, so a damaged count cannot claim huge memory. Each
        // number takes 4 bytes and the mask 32, so 5 vertices need 52; 64 bits keep the product
        // from overflowing.
        if (uint64_t(nCount) * 4 + 32 > ar.Remaining()) ar.Fail(platform::EFileCause::EndOfFile);
        std::vector<int32_t> numbers(size_t(nCount), 0);
        for (int32_t& n : numbers) n = ar.I32();
        uint32_t sees[8];
        for (uint32_t& w : sees) w = ar.U32();
        // Has to precede the assignments below, which are the first to change the region.
        if (!AllNumbersIn(numbers, vertices.size())) ar.Fail(platform::EFileCause::InvalidFile);
        m_pnVertex = std::move(numbers);
        for (int i = 0; i < 8; ++i) m_auSees[i] = sees[i];
        // The result can be ignored, since the same numbers have just passed the same check.
        Prepare(vertices);
    });
}

// Clearing alone would keep the memory, hence the shrinking. The mask, bounds and centre stay as
// they were.
void CRegion::Free() {
    m_pnVertex.clear();
    m_pnVertex.shrink_to_fit();
    m_pOutline2D.clear();
    m_pOutline2D.shrink_to_fit();
}
