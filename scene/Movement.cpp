// Moves and ground: the own actor's moves limited by the room's barriers, clicked items within
// reach, the ground height under an actor and the actor-against-actor test.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/SpacesPort.h"
#include "geometry/Geometry2D.h"
#include "geometry/VectorOps.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "scene/Scene.h"

namespace {

// Limits where actors may go and finds what they stand on. A click comes in through ClickTarget,
// which either sets off an item within reach or passes the move on to CollideOwnerMove; that adds
// the own actor's place and region, and CollideMove bends the target along the barriers.
// TestActorMove takes a single step of an actor and updates its region, support and ground height
// before testing it against other actors. Searches through the groups of the space need the busy
// lock and go without a result when it is not to be had.
constexpr float kMinLookAhead = 100.0f;
constexpr float kMinMove = 0.001f;
constexpr float kHeightLimit = 10000.0f;

// The rectangle is stored as least x, least z, greatest x, greatest z, and a point on an edge is
// inside.
bool FloorHolds(const CPolyGroup& group, int32_t x, int32_t z) {
    const int32_t* rc = group.m_rcGround;
    return x >= rc[0] && x <= rc[2] && z >= rc[1] && z <= rc[3];
}

// The largest float means the group has no surface there; heights out of all measure are
// damage, traced and taken as the floor.
float CheckedHeight(float fHeight) {
    // Has to come before the limit test, which would otherwise trace each missing surface as
    // damage. A height of exactly 10000 still passes.
    if (fHeight == FLT_MAX) return 0.0f;
    if (fHeight > kHeightLimit || fHeight < -kHeightLimit) {
        DebugLogF("Height corr %.2f\n", double(fHeight));
        return 0.0f;
    }
    return fHeight;
}

// The space manager's busy lock for the length of a search, when it is free or this thread's.
class CBusyLock {
public:
    // The lock is tried through m_pSpaces, so that member must stay declared before m_bHeld:
    // members are initialised in the order of their declaration.
    CBusyLock() : m_pSpaces(SpacesPort()), m_bHeld(m_pSpaces->TryLockBusy()) {}
    ~CBusyLock() {
        if (m_bHeld) m_pSpaces->UnlockBusy();
    }
    CBusyLock(const CBusyLock&) = delete;
    CBusyLock& operator=(const CBusyLock&) = delete;
    bool Held() const { return m_bHeld; }
    std::vector<CPRGroup*> Groups() const {
        return m_pSpaces->SpaceGroups(m_pSpaces->CurrentSpace());
    }

private:
    std::shared_ptr<ISpacesPort> m_pSpaces;
    bool m_bHeld;
};

float OwnerLookAhead() {
    return std::max(ActorsPort()->OwnerCollisionDistance(), kMinLookAhead);
}

bool WithinReach(const COwnerPlace& place, float x, float z) {
    // Height is left out, so an item far above or below is within reach if it is near on the
    // ground.
    const double dx = double(x) - place.m_fX, dz = double(z) - place.m_fZ;
    return dx * dx + dz * dz <= double(kClickReach) * kClickReach;
}

}  // namespace

bool CScene::Busy() {
    const CSceneState& state = SceneState();
    return state.nBusy > 0 || state.nRenderGuard > 0;
}

// Leaves FLT_MAX in the heading and the target unchanged when no barrier is in the way. A negative
// region is looked up from the start point.
int CScene::CollideMove(const CVector& start, CSceneMove& move, bool bSecondPass,
                        int32_t nRegion) {
    if (!bSecondPass) move.fHeading = FLT_MAX;
    if (!m_pRoom) return 1;
    const float fLookAhead = OwnerLookAhead();
    CVector target = move.target;
    // Only a copy is extended, so the wall is noticed before the actor reaches it, while a free
    // move keeps the target it came with.
    ExtendXZ(start, target, fLookAhead);
    if (nRegion < 0) nRegion = m_pRoom->FindRegion(start, -1);
    const int32_t nSegment =
        m_pRoom->FindBlockingSegment(start, target, nRegion, RoomBarrier::kBarrier, -1);
    if (nSegment < 0 || size_t(nSegment) >= m_pRoom->m_pBarriers.size()) return 1;
    const RoomBarrier& barrier = m_pRoom->m_pBarriers[size_t(nSegment)];
    const float fHeading = SlideAlongWall(start, target, barrier.m_nX1, barrier.m_nZ1,
                                          barrier.m_nX2, barrier.m_nZ2, move.bPerpendicular,
                                          fLookAhead);
    move.fHeading = fHeading;
    move.target = target;
    // Ends the recursion: at most two walls are handled for one move.
    if (bSecondPass) return 1;
    // A slide may run into the next wall of a corner; the first wall's heading stays.
    CollideMove(start, move, true, nRegion);
    // The second pass overwrites the heading if it meets a wall. With 90 from the first wall and
    // 180 from the second, the target is the one from the second and the heading goes back to 90.
    move.fHeading = fHeading;
    return 1;
}

int CScene::CollideOwnerMove(CSceneMove& move, bool bSecondPass) {
    COwnerPlace place;
    if (!ActorsPort()->OwnerPlace(place)) {
        if (!bSecondPass) move.fHeading = FLT_MAX;
        return 1;
    }
    // The start takes its height from the target, so the move is level.
    const CVector start{place.m_fX, move.target.y, place.m_fZ};
    return CollideMove(start, move, bSecondPass, SceneState().nOwnerRegion);
}

// A result of 1 leaves a target to walk to, already limited by the barriers. A result of 0 means
// that an item was set off or that an exception was traced, and there is nothing to walk to.
int CScene::ClickTarget(CSceneMove& move) {
    try {
        std::shared_ptr<IActorsPort> pActors = ActorsPort();
        COwnerPlace place;
        const bool bOwner = pActors->OwnerPlace(place);
        if (move.nTargetKind == kPickGroup && move.pTarget) {
            auto* pGroup = static_cast<CPolyGroup*>(move.pTarget);
            const CVector& pos = pGroup->m_Placement.m_vPosition;
            if (pGroup->GetLink() && bOwner && WithinReach(place, pos.x, pos.z)) {
                pGroup->FireLink();
                return 0;
            }
        } else if (move.nTargetKind == kPickFeature && move.pTarget) {
            auto* pFeature = static_cast<CProp*>(move.pTarget);
            const CVector centre = pFeature->m_vCentre;
            if (bOwner && WithinReach(place, centre.x, centre.z)) {
                pFeature->Activate(pActors->OwnerActor());
                return 0;
            }
            // Out of reach, the feature's centre becomes the target, so the click turns into a
            // walk towards it.
            move.target = centre;
        }
        CollideOwnerMove(move, false);
        return 1;
    } catch (const std::exception&) {
        DebugLogF("C Scn::LCT\n");
        return 0;
    }
}

int CScene::TestActorMove(const CVector& from, const CVector& to, float& fGround,
                          CActorMoveTest& test) {
    try {
        if (!m_pRoom || Busy()) return 0;
        std::shared_ptr<IActorsPort> pActors = ActorsPort();
        CActor* pOwner = pActors->OwnerActor();
        CActor* pActor = test.pActor ? test.pActor : pOwner;
        if (!pActor) return 0;
        const bool bOwner = pActor == pOwner;
        const bool bArchive = bOwner && SceneState().bInArcRoom;
        CActorMoveState state;
        pActors->ActorMoveState(pActor, state);
        // A move of less than 0.001 on both axes leaves region, support and fGround as they were,
        // so the caller must have set fGround beforehand. The test against other actors below
        // still runs.
        if (std::fabs(to.x - from.x) >= kMinMove || std::fabs(to.z - from.z) >= kMinMove) {
            // The region only changes where the move crosses one of its borders.
            if (!bOwner) {
                pActors->ActorUpdateRegion(pActor);
            } else if (m_pRoom->FindBlockingSegment(from, to, SceneState().nOwnerRegion,
                                                    RoomBarrier::kRegionTrigger, -1) >= 0) {
                pActors->OwnerFindRegion(0);
            }
            // Rounds to the nearest whole number, where CalcGroundHeight cuts off the fraction:
            // 10.6 is looked up as 11 here and as 10 there.
            const int32_t x = int32_t(std::lround(to.x)), z = int32_t(std::lround(to.z));
            CPolyGroup* pSupport = nullptr;
            if (!bArchive) {
                // The present support is kept as long as its floor holds the new spot, which saves
                // both the lock and the search.
                if (state.m_pSupport && FloorHolds(*state.m_pSupport, x, z)) {
                    pSupport = state.m_pSupport;
                } else {
                    // Never wait for the lock: a search on another thread means no support.
                    CBusyLock lock;
                    if (lock.Held()) {
                        for (CPRGroup* pGroup : lock.Groups()) {
                            if (!pGroup || pGroup->m_bNoHeight) continue;
                            if (pGroup->m_nKind >= GT_PR && pGroup->m_nKind <= GT_TELEPORTER &&
                                (pGroup->m_nFlags & kFurnNoStack))
                                continue;
                            // A group that begins above the actor's top can't carry it: with a
                            // lowest point of 250 and a top of 180 the actor passes beneath.
                            if (!FloorHolds(*pGroup, x, z) || pGroup->m_vMin.y > state.m_fTop)
                                continue;
                            // The first group that fits is taken, so where floors overlap the
                            // order of the list decides, not the height.
                            pSupport = pGroup;
                            break;
                        }
                    }
                }
            }
            if (pSupport != state.m_pSupport) pActors->ActorSetSupport(pActor, pSupport);
            fGround = pSupport ? CheckedHeight(pSupport->GetHeightAtXZ(to.x, to.z)) : 0.0f;
        }
        // Actors only bump into each other while nobody else could see them pass.
        if (!pActors->OwnerAlone() || !state.m_bCollides || bArchive) return 0;
        return pActors->ActorRayHitTest(pActor, from, to, test.pBlocker, test.nPart, test.point)
                   ? 1
                   : 0;
    } catch (const std::exception&) {
        DebugLogF("C CollCheck\n");
        return 0;
    }
}

// Returns 0 for the bare floor, for a lock that is not to be had and for an exception alike, so
// the caller can't tell these apart. Unlike TestActorMove it considers neither the stacking flag
// nor an actor's height.
float CScene::CalcGroundHeight(float x, float z) {
    try {
        const int32_t xi = int32_t(x), zi = int32_t(z);
        CBusyLock lock;
        if (!lock.Held()) return 0.0f;
        for (CPRGroup* pGroup : lock.Groups()) {
            if (!pGroup || pGroup->m_bNoHeight || !FloorHolds(*pGroup, xi, zi)) continue;
            return CheckedHeight(pGroup->GetHeightAtXZ(x, z));
        }
        return 0.0f;
    } catch (const std::exception&) {
        DebugLogF("C CalcGroundHeight\n");
        return 0.0f;
    }
}
