// Placing and turning an actor, the room region it stands in, and its boxes: the position and
// placing time are written under the instance lock; the parts follow through UpdateParts.
#include <algorithm>
#include <cfloat>

#include "actors/world/Actor.h"
#include "base/ports/ScenePort.h"
#include "base/sync/SpinLock.h"
#include "platform/threads/Clock.h"
#include "rooms/Room.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"

namespace {

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

// The clock is read before the lock, then position, time and the end of any fall are written as
// one change. The lock is released before UpdateRegion, which takes it again to read.
void CActor::MoveTo(float x, float y, float z, bool bUpdate) {
    const uint32_t dwNow = platform::TickCount();
    {
        CWriteGuard guard(m_lock);
        m_vPos = {x, y, z};
        m_dwPlaced = dwNow;
        m_bFalling = 0;
    }
    if (bUpdate) UpdateParts(true, true);
    UpdateRegion();
    // An attached balloon has to follow the actor, so its scene client is marked dirty and a
    // balloon redraw requested.
    if (!m_pBalloon || m_pBalloon->m_bDetached) return;
    CScene* pScene = TheScene();
    if (SceneClient* pClient = pScene ? pScene->Client(m_pBalloon->m_nClient) : nullptr)
        pClient->dirty = 1;
    SceneState().bBalloonRedraw = true;
}

void CActor::MoveBy(const CVector& delta, bool bUpdate) {
    CVector pos;
    {
        // The read lock must end before MoveTo asks for the write lock.
        CReadGuard guard(m_lock);
        pos = m_vPos;
    }
    MoveTo(pos.x + delta.x, pos.y + delta.y, pos.z + delta.z, bUpdate);
}

// A time of 0 means now. Parts and region are left as they were; refreshing them is up to the
// caller.
void CActor::SetPosition(const CVector& pos, uint32_t dwTime) {
    const uint32_t dwPlaced = dwTime ? dwTime : platform::TickCount();
    CWriteGuard guard(m_lock);
    m_vPos = pos;
    m_dwPlaced = dwPlaced;
    m_bFalling = 0;
}

void CActor::SetPositionAndRotation(const CVector& pos, float fRotX, float fRotY, bool bUpdate) {
    // SetPosition takes the lock itself, so it runs before the guard below and not inside it.
    SetPosition(pos, 0);
    {
        CWriteGuard guard(m_lock);
        SetRotation(fRotX, fRotY);
    }
    if (bUpdate) Flag();
}

void CActor::PlaceOnGround(float x, float z, float fRotX, float fRotY, bool bUpdate) {
    // Placing always ends sitting or standing on furniture, even where the actor already is.
    m_pAttachedGroup = nullptr;
    CScene* pScene = TheScene();
    // Without a scene the ground counts as height 0.
    const float y = pScene ? pScene->CalcGroundHeight(x, z) : 0.0f;
    SetPosRot(x, y, z, fRotX, fRotY, bUpdate);
    UpdateRegion();
    if (bUpdate) UpdateParts(true, true);
}

// Radians, added to the present rotation; the parts are not updated here.
void CActor::RotateBy(float dx, float dy) {
    CWriteGuard guard(m_lock);
    SetRotation(m_fRotX + dx, m_fRotY + dy);
}

void CActor::RotateByDegrees(float dx, float dy) {
    // 90 degrees become about 1.5708 radians. RotateBy has let go of the lock by the time the
    // parts are updated.
    RotateBy(float(dx * kDegToRad), float(dy * kDegToRad));
    UpdateParts(true, true);
}

void CActor::SetRotationDegrees(float x, float y) {
    {
        CWriteGuard guard(m_lock);
        SetRotation(float(x * kDegToRad), float(y * kDegToRad));
    }
    UpdateParts(true, true);
}

void CActor::CenterOnOrigin() {
    CBounds box;
    {
        // A write lock although only a box is wanted, because GetBBox may rebuild its caches.
        CWriteGuard guard(m_lock);
        CInstance::GetBBox(box);
    }
    // The new position is the negated middle of the box: x from 2 to 6 gives -4.
    MoveTo(-(box.min.x + box.max.x) / 2, -(box.min.y + box.max.y) / 2, -(box.min.z + box.max.z) / 2,
           false);
}

void CActor::SetWalkTarget(const CVector& target, float fHeading, uint32_t dwStart, bool bFast) {
    StartWalkTo(target, fHeading, dwStart, bFast);
}

namespace {

int32_t FindActorRegion(const CVector& pos, int32_t nRegion) {
    CScene* pScene = TheScene();
    CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    // No scene, no room or a room without regions gives -1; otherwise the actor's last region goes
    // along with the search.
    if (!pRoom || pRoom->m_pRegions.empty()) return -1;
    return pRoom->FindRegion(pos, nRegion);
}

}  // namespace

int32_t CActor::UpdateRegion() {
    CVector pos;
    {
        // The position is copied under the lock, and the search itself runs without it.
        CReadGuard guard(m_lock);
        pos = m_vPos;
    }
    m_nRegion = FindActorRegion(pos, m_nRegion);
    return m_nRegion;
}

int32_t CActor::UpdateRegionInTick() {
    // The lock is not taken again: a read under the thread's own write would wait for itself.
    m_nRegion = FindActorRegion(m_vPos, m_nRegion);
    return m_nRegion;
}

// ---- boxes ----

void ClearBBox(std::array<float, 6>& box) { box.fill(0.0f); }

int32_t CActor::GetBBox(std::array<float, 6>& box) {
    // The plug-in keeps the part vertices itself: the skeleton's box stands in for them.
    if (ScenePort()->RendererBound()) {
        CBounds bounds;
        CInstance::GetBBox(bounds);
        box = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
        return m_nGD;
    }
    // Inverted extremes let the first chunk set all six values; with no chunk found, the box stays
    // inverted.
    box = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    CScene* pScene = TheScene();
    if (!pScene) return m_nGD;
    for (const ActorGD& gd : PartGraphics()) {
        if (!pScene->Chunk(gd.m_nChunk)) continue;
        CVector vMin, vMax;
        pScene->GetFPolyChunkBBox(gd.m_nChunk, vMin, vMax);
        const float afMin[3] = {vMin.x, vMin.y, vMin.z}, afMax[3] = {vMax.x, vMax.y, vMax.z};
        for (size_t a = 0; a < 3; ++a) {
            box[a] = std::min(box[a], afMin[a]);
            box[a + 3] = std::max(box[a + 3], afMax[a]);
        }
    }
    return m_nGD;
}

void CActor::GetPartChunkBBox(std::array<float, 6>& box, int32_t nPart) {
    // Cleared first, so that each early return leaves a box of zeros.
    ClearBBox(box);
    CScene* pScene = TheScene();
    if (!pScene || nPart < 0 || nPart >= int32_t(PartGraphics().size())) return;
    const int32_t nChunk = PartGraphics()[size_t(nPart)].m_nChunk;
    if (!pScene->Chunk(nChunk)) return;
    CVector vMin, vMax;
    pScene->GetFPolyChunkBBox(nChunk, vMin, vMax);
    box = {vMin.x, vMin.y, vMin.z, vMax.x, vMax.y, vMax.z};
}
