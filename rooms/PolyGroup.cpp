/*
 * Keeps a polygon group's scene chunk, placement, bounds and place in a stack of groups. A change
 * of placement goes to the chunk and to the box, if there is one, then through Shade and GetBBox,
 * which renews the ground rectangle and the region. Stacking is recorded at both ends: the support
 * lists its children and the child points to its support, so both must change together. An
 * ordinary MoveTo breaks these links and lets the children fall onto what lies below. A chunk
 * number of -1 means that nothing is shown.
 */
#include "rooms/PolyGroup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "geometry/Geometry2D.h"
#include "net/wire/ThingPayloads.h"
#include "platform/process/HandleTable.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "rooms/ScriptToolTip.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/UserSettings.h"

namespace {

// Starts at 1 because the destructor sets a group's serial to 0.
uint32_t g_nNextSerial = 1;

inline constexpr int32_t kChildGrowth = 5;
inline constexpr float kTopNormalY = 0.8f;
inline constexpr double kFlatDeterminant = 0.001;
inline constexpr int32_t kPlaceSteps = 5;
inline constexpr int32_t kSoundPlace = 1;
inline constexpr int32_t kSoundDrop = 2;
inline constexpr int32_t kSoundLink = 8;
// The selection marker's kind for a group.
inline constexpr int32_t kPickGroupSelection = 2;

int DescribePolyGroup(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<CPolyGroup> pGroup = handle.PtrObject<CPolyGroup>(kAtomPolygroup);
    // A handle that no longer yields a group gets the plain text below instead of a name.
    if (pGroup)
        BufPrintFL(pszBuf, nSize, "PolyGroup '%s'", pGroup->GetName().c_str());
    else
        BufPrintFL(pszBuf, nSize, "PolyGroup");
    return 1;
}

CVector Sub(const CVector& a, const CVector& b) {
    return MakeVector(double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z);
}

// The truncated plan outline of a face (its first four corners) and whether it contains the
// point with distinct first and third corners.
bool OutlineHolds(const std::vector<CVector>& face, int32_t xi, int32_t zi) {
    CGridPoint outline[4];
    size_t n = std::min<size_t>(face.size(), 4);
    // The casts cut towards zero, so a corner at 99.9 counts as 99 and one at -0.5 as 0; callers
    // cut the point the same way. If the first and third corners then coincide, the face is too
    // narrow to test and is refused.
    for (size_t i = 0; i < n; ++i) outline[i] = {int32_t(face[i].x), int32_t(face[i].z)};
    if (outline[0].x == outline[2].x && outline[0].z == outline[2].z) return false;
    return PointInConvexPolygon(std::span(outline, n), xi, zi, 1) != 0;
}

void FaceBoundsXZ(const std::vector<CVector>& face, float& minX, float& maxX, float& minZ,
                  float& maxZ) {
    minX = maxX = face[0].x;
    minZ = maxZ = face[0].z;
    for (const CVector& p : face) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
}

// The program's physics-animation switch (its start value the setting "AnimPhysics").
bool AnimPhysics() { return UserSettings().m_bAnimPhysics; }

}  // namespace

uint32_t CPolyGroup::NextSerial() { return g_nNextSerial; }

CPolyGroup::CPolyGroup() : m_nSerial(g_nNextSerial++) {}

CPolyGroup::~CPolyGroup() {
    m_nKind = kGroupDestroyed;
    m_nSerial = 0;
    // Has to come before DeleteChunks: without a chunk, Select merely clears its flag and would
    // leave the scene's marker standing.
    if (m_bSelected) Select(0, nullptr, 0.0f);
    // Leave the stacking relation at both ends: nothing may rest on a group that is gone.
    if (m_pSupport) m_pSupport->DetachChild(this);
    m_pSupport = nullptr;
    OrphanChildren();
    DeleteChunks();
    // The handle refers to this group without owning it, as ScriptValue makes it, so it must not
    // outlive the group.
    if (m_hScript) platform::HandleTable().Free(m_hScript);
}

void CPolyGroup::OrphanChildren() {
    // A child that rests on another support by now keeps it. The entries themselves stay, which is
    // why ReleaseAll clears the list afterwards.
    for (ChildEntry& entry : m_pChildren)
        if (entry.m_pChild && entry.m_pChild->m_pSupport == this) {
            entry.m_pChild->m_pSupport = nullptr;
            entry.m_pChild->m_nSupportFace = -1;
        }
}

void CPolyGroup::DeleteChunks() {
    if (m_nChunk >= 0) ScenePort()->DeleteChunk(m_nChunk);
    if (m_nChunk2 >= 0) ScenePort()->DeleteChunk(m_nChunk2);
    m_nChunk = m_nChunk2 = -1;
}

int CPolyGroup::ReleaseVisual() {
    // Only the main chunk goes. The second chunk, the parts and the stacking remain, so SetChunk
    // can give the group a new picture later.
    if (m_nChunk >= 0) ScenePort()->DeleteChunk(m_nChunk);
    m_nChunk = -1;
    return 1;
}

void CPolyGroup::ReleaseAll() {
    DeleteChunks();
    m_pPartA.reset();
    m_pPartB.reset();
    OrphanChildren();
    m_pChildren.clear();
    m_nChildren = m_nChildCap = 0;
    m_pNormals.reset();
}

std::string CPolyGroup::GetName() { return GetAtomText(m_atomName); }

void CPolyGroup::SetName(const std::string& strName) {
    m_atomName = Symbols.Add(strName.c_str(), uint32_t(strName.size()));
}

std::string CPolyGroup::GetToolTip() {
    // Teleporters show what the scripts say of them.
    if (m_nKind == GT_TELEPORTER) {
        char szTip[kToolTipBuffer];
        return ThingToolTipText(m_nKind, GetName().c_str(), szTip, sizeof szTip) ? szTip : "";
    }
    char szText[64];
    BufPrintFL(szText, sizeof szText, "CPolyGroup 0x%p", static_cast<const void*>(this));
    return szText;
}

int CPolyGroup::GetBBox() {
    // The remembered face and its rectangle belong to the old position; GetHeightAtXZ has to
    // search again after each change of bounds.
    m_nHeightFace = -1;
    CBounds bounds;
    bool bAny = false;
    // The box takes precedence over the chunk, so it has to follow each move and rotation of the
    // chunk.
    if (m_bHasBox)
        bAny = m_Box.GetBBox(bounds) != 0;
    else if (m_nChunk >= 0)
        bAny = ScenePort()->ChunkBBox(m_nChunk, bounds);
    if (bAny) {
        m_vMin = bounds.min;
        m_vMax = bounds.max;
    } else {
        m_vMin = {FLT_MAX, FLT_MAX, FLT_MAX};
        m_vMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    }
    // FLT_MAX marks a group without bounds. Casting it to int32_t would be undefined, so the
    // ground rectangle becomes zeros instead.
    if (m_vMin.x == FLT_MAX) {
        std::fill(std::begin(m_rcGround), std::end(m_rcGround), 0);
    } else {
        m_rcGround[0] = int32_t(m_vMin.x);
        m_rcGround[1] = int32_t(m_vMin.z);
        m_rcGround[2] = int32_t(m_vMax.x);
        m_rcGround[3] = int32_t(m_vMax.z);
    }
    UpdateRegion();
    return 1;
}

int CPolyGroup::UpdateRegion() {
    if (!m_pRoom || m_pRoom->m_nRegions == 0 || !IsValidRoom(m_pRoom)) {
        m_nRegion = -1;
        return 0;
    }
    // Asks for the region at the middle of the ground rectangle. Adding half the width to the left
    // edge avoids overflow in the sum: 100 to 301 gives 100 + 201 / 2 = 200.
    m_nRegion = m_pRoom->FindRegionXZ(m_rcGround[0] + (m_rcGround[2] - m_rcGround[0]) / 2,
                                      m_rcGround[1] + (m_rcGround[3] - m_rcGround[1]) / 2,
                                      m_nRegion);
    return 1;
}

void CPolyGroup::GetCenter(CVector& out, float* pHalfExtent) const {
    // Half the size on each axis; the optional result is the largest of the three. A box of 200 by
    // 80 by 60 gives 100, which Select uses as the marker's size.
    CVector half = MakeVector((double(m_vMax.x) - m_vMin.x) / 2, (double(m_vMax.y) - m_vMin.y) / 2,
                              (double(m_vMax.z) - m_vMin.z) / 2);
    out = MakeVector(double(m_vMin.x) + half.x, double(m_vMin.y) + half.y,
                     double(m_vMin.z) + half.z);
    if (pHalfExtent) *pHalfExtent = std::max({half.x, half.y, half.z});
}

void CPolyGroup::SetPlacement(const GroupPlacement& placement, int bStore) {
    if (m_nChunk < 0) return;
    if (placement.m_bOnWall && placement.m_nWall >= 0) {
        m_Placement.m_bOnWall = 0;
        CWall* pWall = nullptr;
        if (g_pCurrentRoom && placement.m_nWall < g_pCurrentRoom->m_nWalls)
            pWall = g_pCurrentRoom->m_pWalls[size_t(placement.m_nWall)].get();
        HangOnWall(placement.m_vPosition, pWall, 0, 0, 0);
    } else {
        // The position is applied as an offset, so chunk and box must still lie at the origin; a
        // second call on the same chunk would shift them again. The move comes first because the
        // rotation turns about the final position.
        ScenePort()->MoveChunk(m_nChunk, placement.m_vPosition);
        if (m_bHasBox) m_Box.Offset(placement.m_vPosition);
        ScenePort()->RotateChunk(m_nChunk, placement.m_mOrientation, placement.m_vPosition);
        if (m_bHasBox) m_Box.RotateAbout(placement.m_mOrientation, placement.m_vPosition);
    }
    ScenePort()->SetChunkAlpha(m_nChunk, placement.m_nOpacity);
    ScenePort()->ShowChunk(m_nChunk, placement.m_bVisible != 0);
    // Without bStore, the m_Placement of a free-standing group keeps the old position, from which
    // the next MoveTo measures its offset.
    if (bStore) m_Placement = placement;
    Shade();
    GetBBox();
    SyncRenderer();
}

int32_t CPolyGroup::SetChunk(int32_t nChunk) {
    // When the number changes, the old chunk is deleted here, so the number returned no longer
    // names a chunk the caller could use.
    int32_t nOld = m_nChunk;
    if (m_nChunk >= 0 && m_nChunk != nChunk) ScenePort()->DeleteChunk(m_nChunk);
    m_nChunk = nChunk;
    // Normals belong to the chunk they were calculated from. A group that keeps them gets new
    // ones, and a group without them stays without.
    if (m_pNormals)
        m_pNormals = std::make_unique<std::vector<CVector>>(ScenePort()->CalcChunkNormals(nChunk));
    return nOld;
}

void CPolyGroup::Shade() {
    if (!m_pRoom || m_nChunk < 0 || m_nLight < 0 || m_nLight >= m_pRoom->m_nLights ||
        m_nLight >= kRoomMaxLights)
        return;
    ScenePort()->CalcChunkBright(m_nChunk, m_pRoom->m_avLight[m_nLight], m_pRoom->m_fAmbient);
}

void CPolyGroup::RecalcShading(int32_t nLight) {
    // Works with the current room and the given light, where Shade takes the group's own room and
    // light, and passes that light's m_afLux entry in place of the room's ambient value.
    CRoom* pRoom = g_pCurrentRoom;
    if (!m_pRoom || !pRoom || m_nChunk < 0 || nLight < 0 || nLight >= pRoom->m_nLights ||
        nLight >= kRoomMaxLights)
        return;
    ScenePort()->CalcChunkBright(m_nChunk, pRoom->m_avLight[nLight], pRoom->m_afLux[nLight]);
}

void CPolyGroup::SetOpacity(int32_t nPercent, int bRedraw) {
    // Kept even while there is no chunk, as SetVisible does with its flag.
    m_Placement.m_nOpacity = nPercent;
    if (m_nChunk >= 0) ScenePort()->SetChunkAlpha(m_nChunk, nPercent);
    if (bRedraw) ScenePort()->SetDirty(true);
}

void CPolyGroup::SetVisible(int bVisible, int bRedraw) {
    m_Placement.m_bVisible = bVisible;
    if (m_nChunk >= 0) ScenePort()->ShowChunk(m_nChunk, bVisible != 0);
    if (bRedraw) ScenePort()->SetDirty(true);
}

int CPolyGroup::FindTopSurface() {
    // -2 records a search that found nothing, while -1 means not searched yet. Callers search at
    // -1 only, so a group without a top face is not searched again until a rotation resets the
    // value.
    m_nTopFace = -2;
    if (m_nChunk < 0) return 0;
    double dBest = -FLT_MAX;
    int32_t nFaces = ScenePort()->ChunkFaceCount(m_nChunk);
    for (int32_t f = 0; f < nFaces; ++f) {
        std::vector<CVector> face = ScenePort()->ChunkFace(m_nChunk, f);
        if (face.size() < 3) continue;
        double ax = double(face[0].x) - face[1].x, ay = double(face[0].y) - face[1].y,
               az = double(face[0].z) - face[1].z;
        double bx = double(face[0].x) - face[2].x, by = double(face[0].y) - face[2].y,
               bz = double(face[0].z) - face[2].z;
        // The cross product of two edges is the face's normal. With corners (0,75,0), (100,75,0)
        // and (100,75,100) it is (0,-10000,0) of length 10000, so ny / dLength is -1 and the face
        // counts as level. The absolute value accepts either order of corners, and the limit of
        // 0.8 allows a tilt of nearly 37 degrees.
        double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        double dLength = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (dLength == 0.0 || std::fabs(ny / dLength) <= double(kTopNormalY)) continue;
        double dTop = face[0].y;
        for (const CVector& p : face) dTop = std::max(dTop, double(p.y));
        // Faces compare by their highest corner, and among equals the first one stays.
        if (dTop > dBest) {
            dBest = dTop;
            m_nTopFace = f;
        }
    }
    return 1;
}

float CPolyGroup::TopHeight() {
    std::vector<CVector> face = ScenePort()->ChunkFace(m_nChunk, m_nTopFace);
    if (face.size() < 3) return 0.0f;
    // A tilted face has corners of different heights; the higher of two opposite ones is taken.
    // Callers must have made sure that m_nTopFace is not negative.
    return std::max(face[0].y, face[2].y);
}

float CPolyGroup::GetHeightAtXZ(float x, float z) {
    try {
        if (m_bNoHeight || m_nChunk < 0) return 0.0f;
        int32_t xi = int32_t(x), zi = int32_t(z);
        std::vector<CVector> face;
        // Repeated questions about nearby points usually hit the same face, so the last one is
        // tried first. Its rectangle is kept as minX, maxZ, maxX, minZ; the corners are fetched
        // again, and a miss falls through to the full search.
        if (m_nHeightFace != -1 && x >= m_rHeightFace[0] && x <= m_rHeightFace[2] &&
            z >= m_rHeightFace[3] && z <= m_rHeightFace[1]) {
            face = ScenePort()->ChunkFace(m_nChunk, m_nHeightFace);
            if (face.size() < 3 || !OutlineHolds(face, xi, zi)) face.clear();
        }
        if (face.empty()) {
            int32_t nFaces = ScenePort()->ChunkFaceCount(m_nChunk);
            for (int32_t f = 0; f < nFaces; ++f) {
                std::vector<CVector> candidate = ScenePort()->ChunkFace(m_nChunk, f);
                if (candidate.size() < 3) continue;
                CVector u = Sub(candidate[1], candidate[0]), v = Sub(candidate[1], candidate[2]);
                double ny = double(u.z) * v.x - double(u.x) * v.z;
                // Accepts one order of corners only, so a face seen from its other side is passed
                // over. Corners at x,z of (0,0), (0,100) and (100,100) give 100 * -100 = -10000
                // and pass; in the reverse order they give +10000. Upright faces give 0 and are
                // skipped too.
                if (!(ny < 0.0)) continue;
                float minX, maxX, minZ, maxZ;
                FaceBoundsXZ(candidate, minX, maxX, minZ, maxZ);
                if (x < minX || x > maxX || z < minZ || z > maxZ) continue;
                if (!OutlineHolds(candidate, xi, zi)) continue;
                // The first matching face in the chunk's order wins, not the highest one, and
                // becomes the remembered face.
                m_nHeightFace = f;
                m_rHeightFace[0] = minX;
                m_rHeightFace[1] = maxZ;
                m_rHeightFace[2] = maxX;
                m_rHeightFace[3] = minZ;
                face = std::move(candidate);
                break;
            }
        }
        // 0 also stands for no chunk, no face and an error, so callers cannot tell these from a
        // surface at height 0.
        if (face.empty()) return 0.0f;
        const CVector &p0 = face[0], &p1 = face[1], &p2 = face[2];
        double ax = double(p0.x) - p1.x, ay = double(p0.y) - p1.y, az = double(p0.z) - p1.z;
        double bx = double(p2.x) - p1.x, by = double(p2.y) - p1.y, bz = double(p2.z) - p1.z;
        // Solves the plane through the first three corners for the height. With (100,50,0),
        // (0,0,0) and (0,0,100), d is 10000 and nx is 5000, so x = 40 gives 0 + 5000 * 40 / 10000
        // = 20.
        double d = ax * bz - az * bx;
        double h = 0.0;
        // A nearly vanishing d would blow up the division. h then stays 0 and the clamp below
        // moves it to the nearest corner height.
        if (std::fabs(d) >= kFlatDeterminant) {
            double nx = ay * bz - az * by, nz = ax * by - ay * bx;
            h = p1.y + (nx * (double(x) - p1.x) + nz * (double(z) - p1.z)) / d;
        }
        // The point may lie outside the triangle of these three corners, for instance in the other
        // half of a four-cornered face, so the height is held between their lowest and highest.
        double lo = std::min({p0.y, p1.y, p2.y}), hi = std::max({p0.y, p1.y, p2.y});
        return float(std::clamp(h, lo, hi));
    } catch (const std::exception&) {
        DebugLogText("C CPolyGroup::GetHeightAtXZ\n");
        return 0.0f;
    }
}

int CPolyGroup::GetTopPoint(const CPolyGroup* pOther, CVector& out) {
    if (m_nTopFace == -1) FindTopSurface();
    if (m_nTopFace < 0 || !pOther) return 0;
    float fTop = TopHeight();
    const CVector& pos = pOther->m_Placement.m_vPosition;
    // The other group keeps its x and z if its position is strictly inside the bounds; on the edge
    // or outside it goes to the centre.
    if (pos.x > m_vMin.x && pos.x < m_vMax.x && pos.z > m_vMin.z && pos.z < m_vMax.z) {
        out = {pos.x, fTop, pos.z};
    } else {
        CVector centre;
        GetCenter(centre, nullptr);
        out = {centre.x, fTop, centre.z};
    }
    return 1;
}

int32_t CPolyGroup::AttachChild(CPolyGroup* pChild, int32_t nFace) {
    // An emptied entry is used again before the list grows. m_nChildren therefore counts the
    // entries in use so far, emptied ones included, and loops over them must skip null children.
    // When five of five are taken, the capacity goes to 10.
    for (int32_t i = 0; i < m_nChildren; ++i)
        if (!m_pChildren[size_t(i)].m_pChild) {
            m_pChildren[size_t(i)] = {pChild, nFace};
            return i;
        }
    if (m_nChildren == m_nChildCap) {
        m_nChildCap += kChildGrowth;
        m_pChildren.resize(size_t(m_nChildCap));
    }
    m_pChildren[size_t(m_nChildren)] = {pChild, nFace};
    return m_nChildren++;
}

int CPolyGroup::DetachChild(CPolyGroup* pChild) {
    for (int32_t i = 0; i < m_nChildren; ++i)
        if (m_pChildren[size_t(i)].m_pChild == pChild) {
            // The entry is emptied but not removed, so the others keep their indices while PlaceOn
            // or MoveTo is walking through them.
            m_pChildren[size_t(i)].m_pChild = nullptr;
            return 1;
        }
    return 0;
}

bool CPolyGroup::RestsOn(const CPolyGroup* pOther) const {
    // A support chain is finite as long as every placing refuses cycles; the bound keeps a
    // damaged chain from looping.
    int32_t nGuard = 0;
    for (const CPolyGroup* p = m_pSupport; p && nGuard < 100000; p = p->m_pSupport, ++nGuard)
        if (p == pOther) return true;
    return false;
}

int CPolyGroup::TakeOnTop(CPolyGroup* pOther) {
    if (!pOther || pOther == this || RestsOn(pOther)) return 0;
    if (m_nTopFace == -1) FindTopSurface();
    if (m_nTopFace < 0) return 0;
    // Only the links change here; the other group is not moved. Attaching comes before detaching,
    // and if this group already was the support, the list briefly holds two entries and
    // DetachChild clears one of them.
    AttachChild(pOther, m_nTopFace);
    if (pOther->m_pSupport) pOther->m_pSupport->DetachChild(pOther);
    pOther->m_pSupport = this;
    pOther->m_nSupportFace = m_nTopFace;
    return 1;
}

void CPolyGroup::PlaceAt(const CVector& point, int bAnimate) {
    if (m_Placement.m_bOnWall) {
        TakeOffWall(point, 1, 0, 0);
        return;
    }
    // The steps are for show: they tell no peers and keep the stacking. The MoveTo after them sets
    // the exact position, announces it where that applies and drops the children.
    if (bAnimate && AnimPhysics()) MoveInSteps(m_Placement.m_vPosition, point, kPlaceSteps);
    MoveTo(point, bAnimate ? kMoveRedraw : 0);
}

int CPolyGroup::PlaceOn(CPolyGroup* pOther, const CGridPoint*, int, int bAnimate) {
    // Refusing a group this one rests on keeps the stacking free of cycles.
    if (!pOther || pOther == this || RestsOn(pOther)) return 0;
    if (m_nTopFace == -1) FindTopSurface();
    if (m_nTopFace < 0) return 0;
    bool bCarries = false;
    int32_t nEntries = m_nChildren;
    for (int32_t i = 0; i < nEntries; ++i) {
        CPolyGroup* pChild = m_pChildren[size_t(i)].m_pChild;
        if (!pChild) continue;
        bCarries = true;
        // The new group goes as high as it can: each child is asked first and passes the request
        // on to its own children. The first that accepts ends the search.
        if (pChild->PlaceOn(pOther, nullptr, 1, bAnimate)) return 1;
    }
    // A group that carries something offers its own top to nobody else, so if no child accepts,
    // the placing is refused.
    if (bCarries) return 0;
    CVector centre;
    GetCenter(centre, nullptr);
    CVector point{centre.x, TopHeight(), centre.z};
    SoundPort()->PlaySlotSound(kSoundPlace, false, nullptr);
    // Must come before the links are made: PlaceAt ends in a move that cuts the group from its
    // support, which would undo a link to this one.
    pOther->PlaceAt(point, bAnimate);
    int32_t nFace = m_nTopFace;
    AttachChild(pOther, nFace);
    if (pOther->m_pSupport) pOther->m_pSupport->DetachChild(pOther);
    pOther->m_pSupport = this;
    pOther->m_nSupportFace = nFace;
    return 1;
}

int CPolyGroup::Drop(int bAnimate) {
    CScenePick below = ScenePort()->FindActorUnderPoint(m_Placement.m_vPosition, this);
    // The result of PlaceOn is final: if the group below refuses, this one does not go on to the
    // floor at height 0.
    if (below.m_nKind == EPickKind::Group && below.m_pGroup && below.m_pGroup != this)
        return below.m_pGroup->PlaceOn(this, nullptr, 1, bAnimate);
    CVector point{m_Placement.m_vPosition.x, 0.0f, m_Placement.m_vPosition.z};
    SoundPort()->PlaySlotSound(kSoundDrop, false, nullptr);
    if (bAnimate) {
        if (AnimPhysics()) MoveInSteps(m_Placement.m_vPosition, point, kPlaceSteps);
        MoveTo(point, kMoveRedraw);
    } else {
        MoveTo(point, 0);
    }
    return 1;
}

void CPolyGroup::SendGroupMove() {
    const std::string strName = GetName();
    uint8_t* pBuf = PeerPort()->CreateMGBuf(wire::MG_GROUPMOVE);
    if (!pBuf) return;
    // Receivers find the group by its name; its number only goes into their traces.
    const wire::CGroupMove move{
        .nGroup = GetNameAtom(), .vPosition = m_Placement.m_vPosition, .strName = strName};
    const int nLength =
        wire::Write(std::span<uint8_t>(pBuf, kPeerSendBuffer), PeerPort()->OwnIPAddr(), move);
    // Without a positive length there is no complete message, and nothing is sent.
    if (nLength > 0) SpacesPort()->SendToSpaceVisitors(pBuf, size_t(nLength));
}

void CPolyGroup::MoveTo(const CVector& point, uint32_t nFlags) {
    if (m_nChunk < 0) return;
    // The scene and the box take offsets, not positions, so the difference must be formed before
    // m_vPosition is overwritten.
    CVector delta = Sub(point, m_Placement.m_vPosition);
    ScenePort()->MoveChunk(m_nChunk, delta);
    if (m_bHasBox) m_Box.Offset(delta);
    m_Placement.m_vPosition = point;
    Shade();
    GetBBox();
    // kGroupThing divides the kinds: from it on, a bound renderer is brought up to date here;
    // below it, visitors are told unless kMoveNoPeers is set.
    if (ScenePort()->RendererBound() && m_nKind >= kGroupThing) SyncRenderer();
    if (!(nFlags & kMoveNoPeers) && m_nKind < kGroupThing && SpacesPort()->GetNrVisitor(nullptr) > 0)
        SendGroupMove();
    // With kMoveKeepChildren both links stay, to the support and to the children, but the children
    // are not moved along.
    if (!(nFlags & kMoveKeepChildren)) {
        if (m_pSupport) m_pSupport->DetachChild(this);
        m_pSupport = nullptr;
        m_nSupportFace = -1;
        // Entries may be reused or added while children fall back onto this group.
        int32_t nEntries = m_nChildren;
        for (int32_t i = 0; i < nEntries; ++i) {
            CPolyGroup* pChild = m_pChildren[size_t(i)].m_pChild;
            if (!pChild) continue;
            // Emptied before the drop. If the child falls back onto this group, PlaceOn would
            // otherwise find it still listed, ask it to carry itself and refuse the placing.
            m_pChildren[size_t(i)].m_pChild = nullptr;
            pChild->Drop(int(nFlags & kMoveRedraw));
        }
    }
    if (nFlags & kMoveRedraw) ScenePort()->SetDirty(true);
    if (m_bSelected) {
        CVector centre;
        GetCenter(centre, nullptr);
        ScenePort()->MoveSelectionMark(centre);
    }
}

void CPolyGroup::MoveInSteps(const CVector& from, const CVector& to, int32_t n) {
    if (n <= 0) return;
    double sx = (double(to.x) - from.x) / n, sy = (double(to.y) - from.y) / n,
           sz = (double(to.z) - from.z) / n;
    for (int32_t i = 0; i < n; ++i)
        MoveTo(MakeVector(from.x + sx * i, from.y + sy * i, from.z + sz * i),
               kMoveRedraw | kMoveNoPeers | kMoveKeepChildren);
}

void CPolyGroup::RotateAbout(int32_t ax, int32_t ay, int32_t az, const CVector& centre) {
    CMatrix rotation;
    rotation.SetEulerDeg(ax, ay, az);
    // The orientation is kept even without a chunk; the position is not changed here, whatever the
    // centre is.
    MatrixConcat3(m_Placement.m_mOrientation, rotation, m_Placement.m_mOrientation);
    if (m_nChunk < 0) return;
    ScenePort()->RotateChunk(m_nChunk, rotation, centre);
    if (m_bHasBox) m_Box.RotateAbout(rotation, centre);
    Shade();
    GetBBox();
    // Another face may be on top after the turn, so the next placing searches afresh.
    m_nTopFace = -1;
}

void CPolyGroup::Rotate(int32_t ax, int32_t ay, int32_t az, int bRedraw) {
    // Turns about the group's own position and leaves its children as they are, unlike
    // RotateWorld.
    RotateAbout(ax, ay, az, m_Placement.m_vPosition);
    if (m_nChunk >= 0 && bRedraw) ScenePort()->SetDirty(true);
}

void CPolyGroup::RotateWorld(int32_t ax, int32_t ay, int32_t az, const CVector* pCentre,
                             int bRedraw) {
    // Without a centre the turn is about the origin. The children get this same centre, so the
    // whole stack turns as one body, and they pass it on to their own.
    CVector centre = pCentre ? *pCentre : CVector{};
    RotateAbout(ax, ay, az, centre);
    if (m_nChunk < 0) return;
    for (int32_t i = 0; i < m_nChildren; ++i)
        if (CPolyGroup* pChild = m_pChildren[size_t(i)].m_pChild)
            pChild->RotateWorld(ax, ay, az, &centre, 0);
    if (bRedraw) ScenePort()->SetDirty(true);
    if (m_bSelected) {
        CVector mark;
        GetCenter(mark, nullptr);
        ScenePort()->MoveSelectionMark(mark);
    }
}

int CPolyGroup::Select(int bOn, const CVector* pPoint, float fSize) {
    // Asking for the state already held succeeds at once, so a selected group keeps its marker
    // even if a new point or size is given.
    if ((m_bSelected != 0) == (bOn != 0)) return 1;
    if (m_nChunk < 0) {
        m_bSelected = 0;
        return 0;
    }
    if (!bOn) {
        ScenePort()->ClearSelection();
        m_bSelected = 0;
        return 1;
    }
    if (pPoint) {
        ScenePort()->SetSelection(kPickGroupSelection, this, m_nChunk, *pPoint, fSize);
    } else {
        CVector centre;
        float fHalf = 0.0f;
        // Without a point the marker goes to the middle of the bounds, sized by the largest half
        // extent.
        GetCenter(centre, &fHalf);
        ScenePort()->SetSelection(kPickGroupSelection, this, m_nChunk, centre, fHalf);
    }
    m_bSelected = 1;
    return 1;
}

int CPolyGroup::FireLink() {
    CRoomLink* pLink = GetLink();
    if (!pLink) return 0;
    SoundPort()->PlaySlotSound(kSoundLink, false, nullptr);
    ScenePort()->FollowLink(pLink);
    return 1;
}

CPoly CPolyGroup::ScriptValue() {
    // Made at the first request and then reused, so scripts see the same handle throughout. The
    // empty deleter keeps the handle table from deleting the group, whose life is governed
    // elsewhere; the destructor frees the handle.
    if (!m_hScript)
        m_hScript = platform::HandleTable().Add(kAtomFurniture,
                                                std::shared_ptr<void>(this, [](void*) {}));
    return CPoly::Pointer(m_hScript, kAtomFurniture);
}

int PolyGroupInit() {
    RegisterPtrDescriber({DescribePolyGroup, uint16_t(kAtomPolygroup)});
    return 1;
}

int PolyGroupExit() { return 1; }
