// The things the owner carries and putting one down: on the floor under a screen point, or at
// the room's placement point with the owner camera tilted down to it.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "base/ports/SpacesPort.h"
#include "geometry/Geometry2D.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "rooms/RoomNavigation.h"
#include "scene/Scene.h"

namespace {

constexpr int32_t kPitchUp = 16;
constexpr float kDropPitch = 1.2566370614359172f;
// Above the owner's feet by half the thing's height and this much, the thing falls into place.
constexpr float kDropClearance = 5.0f;

std::vector<CPolyGroup*> g_carried;

}  // namespace

CVector GetGroupExtent(CPolyGroup* pGroup) {
    // A group without a box yet keeps its inverted box: no extent rather than an infinite one.
    if (!pGroup || pGroup->m_vMin.x > pGroup->m_vMax.x) return {};
    return {std::fabs(pGroup->m_vMax.x - pGroup->m_vMin.x),
            std::fabs(pGroup->m_vMax.y - pGroup->m_vMin.y),
            std::fabs(pGroup->m_vMax.z - pGroup->m_vMin.z)};
}

std::vector<CPolyGroup*>& OwnerCarriedThings() { return g_carried; }

int DropCarriedThing(CPolyGroup* pThing, const CGridPoint* pScreen) {
    auto it = std::find(g_carried.begin(), g_carried.end(), pThing);
    if (!pThing || it == g_carried.end()) return 0;
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    pSpaces->SetSpaceChanged(pSpaces->CurrentSpace());
    g_carried.erase(it);
    const CVector extent = GetGroupExtent(pThing);
    CScene* pScene = TheScene();
    CVector point;
    bool bOnFloor = false;
    if (pScreen && pScene) {
        CScenePickResult pick;
        if (pScene->PickPoint(pScreen->x, pScreen->z, pick, pThing, 0) &&
            pick.nKind == kPickFloor) {
            point = pick.point;
            bOnFloor = true;
        }
    }
    if (!bOnFloor) {
        if (CRoom* pRoom = pScene ? pScene->Room() : nullptr)
            pRoom->GetPlacementPoint(point, FP_NEAR_OWNER);
        CVector owner;
        GetOwnerPos(owner);
        point.y = owner.y + extent.y / 2 + kDropClearance;
    }
    if (pThing->m_Placement.m_bOnWall)
        pThing->TakeOffWall(point, 1, 0, 0);
    else
        pThing->MoveTo(point, kMoveRedraw);
    pThing->Drop(0);
    pSpaces->AddThingToSpace(pThing);
    if (!bOnFloor) PitchOwnerCam(kPitchUp, kDropPitch);
    SceneState().bFullFramePending = false;
    if (pScene) pScene->Render(0);
    return 1;
}
