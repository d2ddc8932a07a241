// The owner's walks and their announcements: a burst of walk commands reaches the peers as at
// most one MG_WALKTO per re-send interval, the newest held back for the master tick.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/ports/ActorsPort.h"
#include "platform/threads/Clock.h"
#include "rooms/Room.h"
#include "scene/Scene.h"

namespace {

constexpr float kDirectionLimit = 50.0f;
// Closer than this in both x and z, a walk without direction is not worth starting.
constexpr float kMinWalk = 10.0f;

struct CWalkAnnounce {
    bool bSentOnce = false;   // no MG_WALKTO yet: the first one goes at once
    uint32_t dwLastSent = 0;  // tick of the last MG_WALKTO
    bool bPending = false;
    CVector held{};
    float fHeldDirection = 0.0f;
    int32_t nHeldFast = 0;
};
CWalkAnnounce g_walk;

bool IntervalPassed(uint32_t dwNow) {
    return !g_walk.bSentOnce || dwNow - g_walk.dwLastSent > OwnerWalkResendMs();
}

void NoteSent(uint32_t dwNow) {
    g_walk.bPending = false;
    g_walk.bSentOnce = true;
    g_walk.dwLastSent = dwNow;
}

}  // namespace

int OwnerStartWalkTo(float x, float y, float z, float fDirection, uint32_t dwStart, bool bFast) {
    if (ActorsPort()->StudioOpen()) x = y = z = fDirection = 0.0f;
    if (fDirection != FLT_MAX) fDirection = std::clamp(fDirection, -kDirectionLimit, kDirectionLimit);
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 1;
    if (fDirection == FLT_MAX) {
        CVector pos;
        {
            CReadGuard guard(pOwner->m_lock);
            pos = pOwner->m_vPos;
        }
        if (std::fabs(pos.x - x) < kMinWalk && std::fabs(pos.z - z) < kMinWalk) return 1;
        fDirection = pOwner->CalcYRotateTo(x, z);
    }
    const CVector target{x, y, z};
    CScene* pScene = TheScene();
    // Turning on the spot goes nowhere: it must not count as leaving the trigger area.
    CRoom* pRoom = pScene ? pScene->Room() : nullptr;
    if (pRoom && x != FLT_MAX) pRoom->CheckTriggerLeave(0, target);
    pOwner->SetWalkTarget(target, fDirection, dwStart, bFast);
    if (!OwnerPeersPresent()) return 1;
    const uint32_t dwNow = platform::TickCount();
    if (IntervalPassed(dwNow)) {
        NoteSent(dwNow);
        OwnerSendWalkTo(target, fDirection, bFast ? 1 : 0);
        return 1;
    }
    g_walk.held = target;
    g_walk.fHeldDirection = fDirection;
    g_walk.nHeldFast = bFast ? 1 : 0;
    g_walk.bPending = true;
    return 1;
}

bool OwnerWalkPending() { return g_walk.bPending; }

void OwnerResendWalk() {
    if (!g_walk.bPending) return;
    const uint32_t dwNow = platform::TickCount();
    if (!IntervalPassed(dwNow)) return;
    NoteSent(dwNow);
    OwnerSendWalkTo(g_walk.held, g_walk.fHeldDirection, g_walk.nHeldFast);
}

void OwnerResetWalkState() { g_walk = CWalkAnnounce{}; }
