// Following the mouse with a group and ending the drag: where the group lands depends on what
// lies under the cursor.
#include <cfenv>
#include <cmath>
#include <stdexcept>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "rooms/PolyGroup.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "base/ports/SoundPort.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/Poly.h"
#include "script/compiler/Diagnostics.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"

namespace {

inline constexpr int32_t kSoundPlace = 1;
inline constexpr int32_t kSoundDrop = 2;

// The result is null without a current room or for an index outside 0 to m_nWalls - 1, so the -1
// of a group that hangs nowhere is covered. The room keeps ownership of the wall.
CWall* CurrentWall(int32_t nWall) {
    CRoom* pRoom = g_pCurrentRoom;
    if (!pRoom || nWall < 0 || nWall >= pRoom->m_nWalls) return nullptr;
    return pRoom->m_pWalls[size_t(nWall)].get();
}

// A false BOOL refuses; anything else (NIL included) lets the drop go on.
bool Refuses(const CPoly& result) { return result.Tag() == kPolyBool && result.Word() == 0; }

}  // namespace

// One step of following the mouse; 1 means the step was taken, 0 that it was refused. An exception
// ends the step here, so the drag can go on with the next mouse position.
int CPolyGroup::TempDraggedTo(int32_t x, int32_t y) {
    if (PeerPort()->Visiting()) return 0;
    try {
        return TempDraggedToInner(x, y);
    } catch (const std::exception&) {
        // Floating point exception flags stay set until cleared, so a failed step would otherwise
        // leave its flags to later code that tests them.
        std::feclearexcept(FE_ALL_EXCEPT);
        DebugLogText("C CPolyGroup::TempDraggedTo\n");
        return 0;
    }
}

int CPolyGroup::TempDraggedToInner(int32_t x, int32_t y) {
    CScenePick pick = ScenePort()->PickPoint(x, y, this);
    switch (pick.m_nKind) {
    case EPickKind::Wall:
    case EPickKind::WallFeature: {
        CWall* pWall = CurrentWall(pick.m_nIndex);
        if (!pWall) return 0;
        // The result is not looked at: the base HangOnWall does nothing and returns 0, yet the
        // step still counts as taken.
        HangOnWall(pick.m_point, pWall, 1, 1, 1);
        return 1;
    }
    case EPickKind::Floor:
        // A floor point that lies in no region is refused, and the group stays where the previous
        // step left it.
        if (!g_pCurrentRoom || g_pCurrentRoom->FindRegion(pick.m_point, -1) < 0) return 0;
        break;
    case EPickKind::Group:
        if (pick.m_pGroup && pick.m_pGroup->m_Placement.m_bOnWall) return 0;
        break;
    case EPickKind::None:
        // Nothing was hit, so there is no point to follow.
        return 0;
    default:
        break;
    }
    // Only picks other than walls get here, so a hung group has to leave its wall instead of just
    // being moved.
    if (m_Placement.m_bOnWall)
        TakeOffWall(pick.m_point, 1, 1, 1);
    else
        MoveTo(pick.m_point, kMoveRedraw | kMoveNoPeers | kMoveKeepChildren);
    if (m_nKind >= kGroupThing && ScenePort()->RendererBound()) SyncRenderer();
    return 1;
}

// Each path returns 0, which DraggedTo passes on: dropping on an actor never places the group,
// even when the hand-over goes ahead.
int CPolyGroup::DropOnActor(CActor* pActor) {
    if (m_nKind < kGroupThing) return 0;
    CThingBase* pThing = dynamic_cast<CThingBase*>(this);
    // Tested before the kind, so a thing of kind 104 still reaches the inventory action on the own
    // actor and is refused only for others.
    if (ActorsPort()->IsOwnActor(pActor)) {
        SpacesPort()->InventoryItemAction(this);
        return 0;
    }
    if (m_nKind == kGroupThingNoGive) {
        ProblemDlg(kStrCannotGiveThing);
        return 0;
    }
    std::string strPath = pThing ? pThing->FilePath() : std::string();
    CPoly offered;
    // The drop stops only if OfferItem returns true and the answer is a false BOOL; a NIL answer
    // lets it continue.
    if (ActorsPort()->OfferItem(pActor, strPath, offered) && Refuses(offered)) return 0;
    if (ActorsPort()->IsServant(pActor)) {
        // With a routine value of 0 nothing is called, and a servant does not fall back to the
        // hand-over below.
        if (uint32_t nRoutine = ActorsPort()->DragToServantRoutine()) {
            CPoly servant;
            ActorsPort()->ActorValue(pActor, servant);
            CPoly args[2] = {servant, CPoly::String(strPath.c_str(), uint32_t(strPath.size()))};
            CPoly result;
            ScriptPort()->CallFunction(nRoutine, result, 2, args);
        }
    } else {
        ShellPort()->SetPendingHandOver(this, pActor);
    }
    return 0;
}

// Returns 1 to let the drop go on. The script is asked only for a thing over a furniture group:
// kind 100 over kind 3 asks, kind 3 over kind 3 is accepted at once.
int CPolyGroup::FurnitureAccepts(CPolyGroup* pTarget, int32_t x, int32_t y) {
    if (pTarget->m_nKind >= kGroupThing || m_nKind < kGroupThing || m_nKind == kGroupThingNoGive)
        return 1;
    uint32_t nAtom = Symbols.Find("__FurnDropTarget");
    // Without such a script function every drop is accepted.
    if (!nAtom || !ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr)) return 1;
    CThingBase* pThing = dynamic_cast<CThingBase*>(this);
    std::string strPath = pThing ? pThing->FilePath() : std::string();
    CPoly args[4] = {pTarget->ScriptValue(),
                     CPoly::String(strPath.c_str(), uint32_t(strPath.size())), CPoly::Int(x),
                     CPoly::Int(y)};
    CPoly result;
    ScriptPort()->CallFunction(nAtom, result, 4, args);
    return Refuses(result) ? 0 : 1;
}

int CPolyGroup::DraggedTo(int32_t x, int32_t y, int32_t* pKind, void** pHit, int32_t* pIndex,
                          CVector* pPoint) {
    if (PeerPort()->Visiting()) return 0;
    // pHit receives an untyped pointer, to the actor if there is one, else to the group, possibly
    // null; the caller must choose the cast by the kind.
    auto report = [&](const CScenePick& pick) {
        if (pKind) *pKind = int32_t(pick.m_nKind);
        if (pHit)
            *pHit = pick.m_pActor ? static_cast<void*>(pick.m_pActor)
                                  : static_cast<void*>(pick.m_pGroup);
        if (pIndex) *pIndex = pick.m_nIndex;
        if (pPoint) *pPoint = pick.m_point;
    };
    // Items take precedence; the surfaces of the room are tried only when no item is under the
    // cursor.
    CScenePick item = ScenePort()->ItemUnderCursor(x, y, this);
    if (item.m_nKind != EPickKind::None) {
        // Reported before any decision, so the caller learns what was hit even when the drop is
        // then refused.
        report(item);
        if (item.m_nKind == EPickKind::Actor) return DropOnActor(item.m_pActor);
        CPolyGroup* pTarget = item.m_nKind == EPickKind::Group ? item.m_pGroup : nullptr;
        if (!pTarget || pTarget == this) return 1;
        if (pTarget->m_Placement.m_bOnWall) {
            SoundPort()->PlaySlotSound(kSoundDrop, false, nullptr);
            CVector point = pTarget->m_Placement.m_vPosition;
            // The search starts at floor height below the hung group. The extents passed on lose
            // their fractions, so a width of 80.9 counts as 80. Without a current room the group
            // lands at this start point.
            point.y = 0.0f;
            if (g_pCurrentRoom)
                g_pCurrentRoom->PointInFrontOfWall(point, int32_t(m_vMax.x - m_vMin.x), 0,
                                                   int32_t(m_vMax.z - m_vMin.z),
                                                   pTarget->m_Placement.m_nWall);
            PlaceAt(point, 1);
            return 1;
        }
        if (!FurnitureAccepts(pTarget, x, y)) return 0;
        CGridPoint screen{x, y};
        // The roles are swapped here: the target is asked to receive this group, so its own
        // override decides how.
        pTarget->PlaceOn(this, &screen, 1, 1);
        return 1;
    }
    CScenePick pick = ScenePort()->PickPoint(x, y, this);
    // Unlike the refusals above, this one leaves the caller's outputs untouched.
    if (pick.m_nKind == EPickKind::None || pick.m_nKind == EPickKind::Ceiling) return 0;
    report(pick);
    if (pick.m_nKind == EPickKind::Floor) {
        SoundPort()->PlaySlotSound(kSoundPlace, false, nullptr);
        PlaceAt(pick.m_point, 1);
        return 1;
    }
    if (pick.m_nKind == EPickKind::Wall) {
        CWall* pWall = CurrentWall(pick.m_nIndex);
        // The result of HangOnWall is passed on, so a group with the base version reports 0 here.
        return pWall ? HangOnWall(pick.m_point, pWall, 1, 0, 0) : 0;
    }
    return 1;
}
