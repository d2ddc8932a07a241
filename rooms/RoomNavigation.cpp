// The room's answers about movement and placement: the walk area, barriers crossed by a move,
// where a new object or a standing actor goes, and the trigger areas the own actor walks into.
#include <cmath>
#include <numbers>
#include <vector>

#include "base/world/SceneTools.h"
#include "base/math/Numeric.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "geometry/AngleTables.h"
#include "geometry/Geometry2D.h"
#include "geometry/VectorOps.h"
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/RuntimeRand.h"

namespace {

constexpr int kRandomWalkTries = 7;
// Below this a side of the bounds counts as missing.
constexpr float kFlatBounds = 0.001f;
// How far ahead of the own actor a new object goes.
constexpr double kAheadOfOwner = 20.0;
constexpr float kMinWallClearance = 50.0f;

bool InsideOutline(const std::vector<CGroundPoint>& outline, double x, double z) {
    std::vector<CPoint2D> points(outline.size());
    for (size_t i = 0; i < outline.size(); ++i) points[i] = {outline[i].x, outline[i].z};
    return PointInPolygon(points, CPoint2D{x, z}, false) != 0;
}

// Squared distances compared unsigned; 64 bits so that long moves do not wrap.
uint64_t SquaredDistance(int32_t x1, int32_t z1, int32_t x2, int32_t z2) {
    int64_t dx = int64_t(x1) - x2, dz = int64_t(z1) - z2;
    return uint64_t(dx * dx) + uint64_t(dz * dz);
}

// Runs fnCross(barrier, x, z) on every barrier the move may meet and keeps the crossing nearest
// to (fromX, fromZ), the first of equals.
template <class Cross>
int32_t NearestBarrier(const std::vector<RoomBarrier>& barriers, int32_t nRegion, int32_t nKind,
                       int32_t nSkip, int32_t fromX, int32_t fromZ, CGridPoint* pCrossing,
                       Cross fnCross) {
    int32_t nBest = -1;
    uint64_t nBestDist = 0;
    for (size_t i = 0; i < barriers.size(); ++i) {
        const RoomBarrier& barrier = barriers[i];
        if (int32_t(i) == nSkip) continue;
        if (nKind != 0 && barrier.m_nKind != nKind) continue;
        if (!BarrierAppliesToRegion(barrier, nRegion)) continue;
        CGridPoint at;
        if (!fnCross(barrier, at)) continue;
        uint64_t nDist = SquaredDistance(at.x, at.z, fromX, fromZ);
        if (nBest >= 0 && nDist >= nBestDist) continue;
        nBest = int32_t(i);
        nBestDist = nDist;
        if (pCrossing) *pCrossing = at;
    }
    return nBest;
}

// The point 20 units ahead of the own actor; with bStopAtBarrier a barrier of the owner's
// region in between gives its crossing instead.
int PlaceAheadOfOwner(const CRoom& room, CVector& point, bool bStopAtBarrier) {
    point = CVector{};
    COwnerPlace place;
    if (!ActorsPort()->OwnerPlace(place)) return 0;
    double c = 0.0;
    double s = FastSinCos(place.m_fHeading, &c);
    CVector from{place.m_fX, 0.0f, place.m_fZ};
    CVector target{float(place.m_fX - kAheadOfOwner * s), 0.0f,
                   float(place.m_fZ + kAheadOfOwner * c)};
    point = target;
    if (!bStopAtBarrier) return 0;
    CGridPoint crossing;
    if (room.FindBlockingPoint(from, target, crossing, ScenePort()->OwnerRegion(),
                               RoomBarrier::kBarrier, -1) >= 0)
        point = CVector{float(crossing.x), 0.0f, float(crossing.z)};
    return 0;
}

// The point fDistance from `from` towards the region's centroid (at the ground), and the heading
// from `from` to it in 0..2pi.
void StepTowardsCentre(const CRegion& region, const CVector& from, float fDistance,
                       CVector& point, float& fHeading) {
    CVector v{region.m_fCenterX - from.x, -from.y, region.m_fCenterZ - from.z};
    ScaleToLength(v, fDistance);
    point = CVector{from.x + v.x, from.y + v.y, from.z + v.z};
    double h = std::atan2(double(point.x) - from.x, double(from.z) - point.z);
    if (h < 0) h += 2 * std::numbers::pi;
    fHeading = float(h);
}

// A place fDistance from `from` towards the centroid of the region holding it, facing back.
int StandTowardsRegionCentre(CRoom& room, CVector& point, int32_t& nFlag, float& fHeading,
                             const CVector& from, float fDistance) {
    int32_t nRegion = room.FindRegionNoHintCheck(from, -1);
    if (nRegion < 0) return 0;
    StepTowardsCentre(room.m_pRegions[size_t(nRegion)], from, fDistance, point, fHeading);
    nFlag = 0;
    return 1;
}

// How far from the archive-room door things and actors are put.
constexpr float kArcDoorDistance = 100.0f;

// Out of the wall in front of the archive-room door; the origin without such a door.
CVector PlaceBeforeArcRoomDoor(const CRoom& room) {
    const CWall* pWall = nullptr;
    const CDoor* pDoor = FindArcRoomDoor(room, &pWall);
    if (!pDoor) return CVector{};
    CVector v = pWall->m_vNormal;
    ScaleToLength(v, kArcDoorDistance);
    return CVector{pDoor->m_vCentre.x + v.x, pDoor->m_vCentre.y + v.y, pDoor->m_vCentre.z + v.z};
}

// 100 units from the first archive-room door that lies in a region, towards that region's
// centre, facing away from the door; all zero without one.
int StandAtArcRoomDoor(CRoom& room, CVector& point, int32_t& nFlag, float& fHeading) {
    point = CVector{};
    nFlag = 0;
    fHeading = 0.0f;
    int32_t nRegion = -1;
    const CDoor* pDoor = FindArcRoomDoor(room, nullptr, [&](const CDoor& door) {
        nRegion = room.FindRegion(door.m_vCentre, -1);
        // In the archive room every point answers region 0, even in a room without regions.
        return nRegion >= 0 && size_t(nRegion) < room.m_pRegions.size();
    });
    if (!pDoor) return 1;
    StepTowardsCentre(room.m_pRegions[size_t(nRegion)], pDoor->m_vCentre, kArcDoorDistance, point,
                      fHeading);
    return 1;
}

CTriggerArea* AsArea(CTrigger* pTrigger) { return dynamic_cast<CTriggerArea*>(pTrigger); }

}  // namespace

bool CRoom::InWalkArea(double x, double z) const {
    if (m_pWalk.size() < 3) return true;
    return InsideOutline(m_pWalk, x, z);
}

int CRoom::GetWalkAreaCenter(double& x, double& z) const {
    x = 0.0;
    z = 0.0;
    if (m_pWalk.empty() || m_pWalk.size() >= size_t(kRoomWalkCentroidLimit)) return 0;
    std::vector<double> xs, zs;
    for (const CGroundPoint& p : m_pWalk) {
        xs.push_back(p.x);
        zs.push_back(p.z);
    }
    double cx = 0.0, cz = 0.0, area = 0.0;
    if (PolygonCentroid(xs.data(), zs.data(), int(xs.size()), &cx, &cz, &area) != 0) return 0;
    x = cx;
    z = cz;
    return 1;
}

int CRoom::RandomWalkPoint(double& x, double& z) {
    x = 0.0;
    z = 0.0;
    double width = double(m_vMax.x) - m_vMin.x;
    double depth = double(m_vMax.z) - m_vMin.z;
    if (std::fabs(width) < kFlatBounds || std::fabs(depth) < kFlatBounds) return 1;
    RuntimeThread& thread = CurrentRuntimeThread();
    for (int i = 0; i < kRandomWalkTries; ++i) {
        double u = RuntimeRand(thread);
        double v = RuntimeRand(thread);
        double px = m_vMin.x + u / kRuntimeRandMax * width;
        double pz = m_vMin.z + v / kRuntimeRandMax * depth;
        if (!InWalkArea(px, pz)) continue;
        x = px;
        z = pz;
        return 1;
    }
    return 0;
}

int CRoom::SetWalkArea(int32_t n, const int32_t* pIndices, float fInset) {
    if (n < 3 || !pIndices) return 0;
    for (int32_t i = 0; i < n; ++i)
        if (pIndices[i] < 0 || pIndices[i] >= int32_t(m_pVertices.size())) return 0;
    std::vector<CGroundPoint> walk(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const CVector& c = m_pVertices[size_t(pIndices[i])];
        const CVector& prev = m_pVertices[size_t(pIndices[(i + n - 1) % n])];
        const CVector& next = m_pVertices[size_t(pIndices[(i + 1) % n])];
        CVector a{prev.x - c.x, 0.0f, prev.z - c.z};
        CVector b{next.x - c.x, 0.0f, next.z - c.z};
        ScaleToLength(a, fInset);
        ScaleToLength(b, fInset);
        walk[size_t(i)] = {double(c.x + a.x + b.x), double(c.z + a.z + b.z)};
    }
    m_pWalk = std::move(walk);
    m_nWalk = n;
    return 1;
}

bool BarrierAppliesToRegion(const RoomBarrier& barrier, int32_t nRegion) {
    if (nRegion == -1 || barrier.m_anRegion[0] == RoomBarrier::kAllRegions) return true;
    const CRoom* pRoom = g_pCurrentRoom;
    for (int32_t nSlot : barrier.m_anRegion) {
        if (nSlot == -1) continue;
        if (nSlot == nRegion) return true;
        // A slot naming no region of the current room cannot see anything.
        if (pRoom && nSlot >= 0 && nSlot < int32_t(pRoom->m_pRegions.size()) &&
            pRoom->m_pRegions[size_t(nSlot)].SeesRegion(nRegion))
            return true;
    }
    return false;
}

int32_t CRoom::FindBlockingSegment(const CVector& from, const CVector& to, int32_t nRegion,
                                   int32_t nKind, int32_t nSkip) const {
    return NearestBarrier(m_pBarriers, nRegion, nKind, nSkip, RoundToInt(from.x),
                          RoundToInt(from.z), nullptr,
                          [&](const RoomBarrier& b, CGridPoint& at) {
                              float fx = 0.0f, fz = 0.0f;
                              if (IntersectSegmentsF(b.m_nX1, b.m_nZ1, b.m_nX2, b.m_nZ2, from.x,
                                                     from.z, to.x, to.z, &fx,
                                                     &fz) != kSegmentsCross)
                                  return false;
                              at = {RoundToInt(fx), RoundToInt(fz)};
                              return true;
                          });
}

int32_t CRoom::FindBlockingPoint(const CVector& from, const CVector& to, CGridPoint& crossing,
                                 int32_t nRegion, int32_t nKind, int32_t nSkip) const {
    int32_t x1 = TruncFloat(from.x), z1 = TruncFloat(from.z);
    int32_t x2 = TruncFloat(to.x), z2 = TruncFloat(to.z);
    return NearestBarrier(m_pBarriers, nRegion, nKind, nSkip, x1, z1, &crossing,
                          [&](const RoomBarrier& b, CGridPoint& at) {
                              return IntersectSegments(b.m_nX1, b.m_nZ1, b.m_nX2, b.m_nZ2, x1, z1,
                                                       x2, z2, &at.x, &at.z) == kSegmentsCross;
                          });
}

int CRoom::GetPlacementPoint(CVector& point, uint32_t nFlags) {
    // The first flag in this order decides.
    if (nFlags & FP_ARCDELIVERY) {
        // The delivery spot the room designer marked wins over the archive-room door.
        uint32_t nAtom = Symbols.Find("__ardeli");
        if (CPolyGroup* pMark = nAtom ? SpacesPort()->FindGroup(nAtom) : nullptr) {
            pMark->GetCenter(point, nullptr);
            return 0;
        }
        point = PlaceBeforeArcRoomDoor(*this);
        return 0;
    }
    if (nFlags & FP_OWNER_VIS) {
        if (nFlags & FP_NO_STACK) return -1;
        return PlaceAheadOfOwner(*this, point, true);
    }
    if (nFlags & FP_NEAR_OWNER) return PlaceAheadOfOwner(*this, point, false);
    point = CVector{};
    return 0;
}

int CRoom::FindStandPoint(CVector& point, int32_t& nFlag, float& fHeading, int32_t nGroup,
                          const CVector& from, float fDistance, uint32_t nFlags) {
    (void)nGroup;
    // The first flag in this order decides.
    if (nFlags == FP_AT_ARCDOOR) return StandAtArcRoomDoor(*this, point, nFlag, fHeading);
    if (nFlags & FP_LOOKAT)
        return StandTowardsRegionCentre(*this, point, nFlag, fHeading, from, fDistance);
    point = CVector{};
    nFlag = 0;
    fHeading = 0.0f;
    return 0;
}

int CRoom::PointInFrontOfWall(CVector& point, int32_t dx, int32_t dy, int32_t dz,
                              int32_t nWall) const {
    (void)dy;
    point.y = 0.0f;
    if (nWall < 0 || nWall >= int32_t(m_pWalls.size()) || !m_pWalls[size_t(nWall)]) return -1;
    double diagonal = std::sqrt(double(dx) * dx + double(dz) * dz);
    CVector v = m_pWalls[size_t(nWall)]->m_vNormal;
    ScaleToLength(v, std::max(kMinWallClearance, float(diagonal)));
    point.x += v.x;
    point.y += v.y;
    point.z += v.z;
    return 0;
}

void CRoom::CheckTriggers(const CVector& p) {
    for (int32_t i = 0; i < m_nTriggerList; ++i) {
        CTriggerArea* pArea = AsArea(m_ppTriggerList[size_t(i)]);
        if (!pArea || pArea->m_pPoints.empty() || pArea->m_bInside) continue;
        if (!InsideOutline(pArea->m_pPoints, p.x, p.z)) continue;
        pArea->m_bInside = 1;
        if (g_pCurrentRoom) g_pCurrentRoom->m_pActiveTrigger = pArea;
        pArea->OnEnter();
    }
}

void CRoom::CheckTriggerLeave(int32_t nIgnored, const CVector& p) {
    (void)nIgnored;
    CRoom* pRoom = g_pCurrentRoom;
    if (!IsValidRoom(pRoom) || !pRoom->m_pActiveTrigger) return;
    CTriggerArea* pArea = AsArea(pRoom->m_pActiveTrigger);
    if (!pArea || InsideOutline(pArea->m_pPoints, p.x, p.z)) return;
    pArea->m_bInside = 0;
    pArea->OnLeave();
    pRoom->m_pActiveTrigger = nullptr;
}
